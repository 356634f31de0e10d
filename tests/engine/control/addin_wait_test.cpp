// The add-in's install shows its wait window while it works, and takes it away when it is done;
// an engine without the add-in workbook answers 50.
#include "engine/control/spreadsheet/ExcelAddIn.h"
#include "engine/control/support/ResourcePicture.h"
#include "tests/support/TempFolder.h"

#include <QApplication>
#include <QLabel>
#include <QPixmap>
#include <gtest/gtest.h>

#include <cstdlib>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

QWidget *WaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == "AddInWaitDialog" && w->isVisible())
            return w;
    return nullptr;
}

TEST(AddInWait, TheInstallShowsItsWaitWindowWhileItWorks)
{
    TempFolder tmp;
    ::setenv("SHELTRA_TEMP_DIR", (tmp.path() / "temp").c_str(), 1);
    bool seen = false;
    const AddInSource missing = [&]() -> std::optional<std::vector<std::uint8_t>> {
        // Asked for the workbook, the install is under way: its window stands, with its text
        // and the engine's picture.
        QWidget *wait = WaitWindow();
        if (!wait)
            return std::nullopt;
        seen = true;
        bool text = false, picture = false;
        for (const QLabel *label : wait->findChildren<QLabel *>()) {
            text |= label->text() == QString::fromUtf8("ExcelにVendrakeのアドインを登録中です。");
            picture |= label->pixmap().toImage() == ResourcePicture(1).convertToFormat(QImage::Format_RGB32);
        }
        EXPECT_TRUE(text);
        EXPECT_TRUE(picture);
        return std::nullopt;
    };
    EXPECT_EQ(AddInInstall("C:\\Vendrake", missing), 50);
    EXPECT_TRUE(seen);
    EXPECT_EQ(WaitWindow(), nullptr) << "gone when the install is over";
    // The removal shows none.
    seen = false;
    EXPECT_EQ(AddInUnInstall(missing), 50);
    EXPECT_FALSE(seen);
    ::unsetenv("SHELTRA_TEMP_DIR");
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
