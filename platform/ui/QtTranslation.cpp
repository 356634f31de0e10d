#include "platform/ui/QtTranslation.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QThread>
#include <QTranslator>

namespace ui
{

namespace
{

// One of Qt's words that every catalogue of Qt's own translates: the Cancel button of dialogs.
// Asked of the application rather than remembered in a flag, since the programs and the engine
// each carry their own copy of this layer in one process.
bool QtWordsTranslated()
{
    return QCoreApplication::translate("QPlatformTheme", "Cancel") != QLatin1String("Cancel");
}

} // namespace

void LoadQtTranslation()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread() || QtWordsTranslated())
        return;
    // Owned by the application, so it lives exactly as long as what it translates.
    auto *translator = new QTranslator(app);
    if (translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                         QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace ui
