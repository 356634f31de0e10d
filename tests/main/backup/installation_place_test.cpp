// The backup window of an installation whose photo root lies under no drive letter, as one made
// outside the home folder (which stands for C:) does: both sides are listed, the computer side
// shows the photo root's own folder, and each side's free space is that of its own file system.
#include "OperationsFixture.h"

#include <sys/statvfs.h>

namespace
{

class InstallationPlace : public OperationsTest
{
  protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        std::filesystem::create_directories(morbeck() / "Alpha");
        AddConstructorRow(1, "Alpha", "", "20240101", "20240105");
        AddConstructorRow(2, "Beta", "", "20240101", "20240106");
        MakeFolder("Alpha");
        MakeFolder("Beta");
        std::filesystem::remove_all(photoRoot() / "未整理BOX");
    }

    static std::uint64_t FreeBytes(const std::filesystem::path &p)
    {
        struct statvfs vfs;
        if (::statvfs(p.c_str(), &vfs) != 0)
            throw std::runtime_error("statvfs " + p.string());
        return std::uint64_t(vfs.f_bavail) * vfs.f_frsize;
    }

    // The box shows what statvfs gives for `p` (as df does): between its figures just before and
    // just after the window read it, give or take one per cent, since other programs write to
    // the same disk meanwhile.
    static void ExpectFreeSpaceOf(const QLineEdit &box, const std::filesystem::path &p, std::uint64_t before)
    {
        const std::uint64_t after = FreeBytes(p);
        const std::string shown = box.text().toStdString();
        SCOPED_TRACE(p.string() + ": " + shown);
        const std::string prefix = " 空き領域 ";
        ASSERT_EQ(shown.rfind(prefix, 0), 0u);
        const std::string rest = shown.substr(prefix.size());
        const std::size_t blank = rest.find(' ');
        ASSERT_NE(blank, std::string::npos);
        const std::string unit = rest.substr(blank + 1);
        const double divisor = unit == "GB" ? 1024000000.0 : unit == "MB" ? 1024000.0 : 1024.0;
        // The amount is written with "." whatever the locale: read it the same way.
        const std::string amount = rest.substr(0, blank);
        const std::size_t dot = amount.find('.');
        const std::string fraction = dot == std::string::npos ? "" : amount.substr(dot + 1);
        const double bytes =
            (std::stoull(amount.substr(0, dot)) +
             (fraction.empty() ? 0.0 : std::stoull(fraction) / (fraction.size() == 1 ? 10.0 : 100.0))) *
            divisor;
        const double low = double(std::min(before, after)), high = double(std::max(before, after));
        EXPECT_GE(bytes, low * 0.99 - divisor / 100);
        EXPECT_LE(bytes, high * 1.01 + divisor / 100);
    }
};

TEST_F(InstallationPlace, BothSidesAreListedWithTheFreeSpaceOfTheirOwnFileSystems)
{
    const struct {
        const char *what;
        std::filesystem::path home; // the folder of C:, which holds neither the photo root nor the backup
    } cases[] = {
        // A home folder on another disk: /proc is a file system with no free space at all.
        {"home on another file system", "/proc"},
        // A home folder that is not there (a session without one).
        {"home folder missing", root_ / "no-home"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(root_ / "drives.ini") << "C=" << c.home.string() << "\nE=" << card().string() << "\n";
        ui::ClearMsgBoxCalls();
        BackupWindowState() = BckWindowState{};
        const std::uint64_t photoFree = FreeBytes(photoRoot()), cardFree = FreeBytes(card());

        frmBck &w = Open();
        EXPECT_EQ(Texts(), std::vector<std::string>{});
        EXPECT_EQ(BackupWindowState().LoadErrorCount, 0);
        EXPECT_EQ(w.Listing().SS1->DataRowCnt(), 2);
        EXPECT_EQ(w.Listing().SS2->DataRowCnt(), 1) << "the backup side";
        EXPECT_EQ(w.Drive1->Drive(), photoRoot().string());
        EXPECT_EQ(w.Drive2->Drive(), "E:");
        ExpectFreeSpaceOf(*w.imSpace1, photoRoot(), photoFree);
        ExpectFreeSpaceOf(*w.imSpace2, card(), cardFree);

        EXPECT_EQ(clickthrough::PressToolbarButton(w, *w.Toolbar1, "END"), "");
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace
