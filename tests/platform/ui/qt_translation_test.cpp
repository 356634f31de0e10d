// Qt's own words in Japanese: the buttons Qt's dialogs draw themselves, unless the application
// translates them already.
#include "platform/ui/ModalWindow.h"
#include "platform/ui/QtTranslation.h"
#include "platform/ui/SaveDialog.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QStringList>
#include <QTranslator>
#include <gtest/gtest.h>

namespace KESMAR_UNITY_ID
{
namespace
{

// A host's own catalogue of Qt's words, in another language.
class HostCatalogue : public QTranslator
{
  public:
    using QTranslator::QTranslator;
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *source, const char *, int) const override
    {
        return QByteArray(context) == "QPlatformTheme" && QByteArray(source) == "Cancel" ? "Abbrechen"
                                                                                         : QString();
    }
};

class QtTranslation : public ::testing::Test
{
  protected:
    // Each test starts from an application that translates nothing.
    void TearDown() override
    {
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>()) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
    }

    // The captions of the save dialog's buttons, as the user sees them.
    static QStringList SaveDialogButtons()
    {
        QStringList captions;
        ui::ScopedModalResponder responder([&captions](QDialog &dialog) {
            for (const QAbstractButton *b : dialog.findChild<QDialogButtonBox *>()->buttons())
                captions << b->text();
            dialog.reject();
        });
        ui::ChooseSaveFile(nullptr,
                           {"Excelファイルへの保存", "", {{"Excel 97-2002 ﾌｧｲﾙ", "*.xls"}}, 0, "xls"});
        return captions;
    }
};

TEST_F(QtTranslation, TheSaveDialogsButtonsReadJapanese)
{
    ui::LoadQtTranslation();
    const QStringList captions = SaveDialogButtons();
    ASSERT_EQ(captions.size(), 2) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.join('|').contains("保存")) << captions.join('|').toStdString();
    EXPECT_TRUE(captions.contains("キャンセル")) << captions.join('|').toStdString();

    // Loading again adds nothing: one catalogue serves the process.
    ui::LoadQtTranslation();
    EXPECT_EQ(QCoreApplication::instance()->findChildren<QTranslator *>().size(), 1);
}

TEST_F(QtTranslation, AHostsOwnCatalogueOfQtsWordsIsKept)
{
    auto *host = new HostCatalogue(QCoreApplication::instance());
    QCoreApplication::installTranslator(host);
    ui::LoadQtTranslation();
    EXPECT_TRUE(SaveDialogButtons().contains("Abbrechen"));
    // Nothing of ours stands behind the host's catalogue either.
    QCoreApplication::removeTranslator(host);
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), "Cancel");
}

} // namespace
} // namespace KESMAR_UNITY_ID
