// The computer as the system tells it, and the stand-in through which a test runs on another.
#include "platform/fs/ThisComputer.h"

#include "platform/fs/fs.h"

#include "tests/support/ErrorNumber.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>

TEST(ThisComputer, IsTheSystemsMachineIdentityAndHostName)
{
    char name[HOST_NAME_MAX + 1] = {};
    ASSERT_EQ(::gethostname(name, sizeof name - 1), 0);
    const files::Computer computer = files::ThisComputer();
    EXPECT_EQ(computer.name, name);
    std::string id;
    if (std::filesystem::exists("/etc/machine-id"))
        id = TempFolder::contents("/etc/machine-id");
    id = id.substr(0, id.find('\n'));
    EXPECT_EQ(computer.machineId, id == "uninitialized" ? "" : id);
}

// The machine identity file holds one line; a system without one has none, as has one whose
// identity is still to be made at its first boot.
TEST(ThisComputer, AStandInIsReadAsTheSystemsFilesAre)
{
    TempFolder t;
    const struct {
        const char *what;
        const char *bytes; // nullptr: no file
        const char *id;
    } cases[] = {
        {"an identity", "3d1219c7c4c5404aaa1f6d2a48adfda4\n", "3d1219c7c4c5404aaa1f6d2a48adfda4"},
        {"no file", nullptr, ""},
        {"an empty file", "", ""},
        {"one not yet made", "uninitialized\n", ""},
    };
    for (const auto &c : cases) {
        std::filesystem::remove(t / "machine-id");
        if (c.bytes)
            t.file("machine-id", c.bytes);
        files::ScopedComputerStandIn standIn(t / "machine-id", "事務所2");
        const files::Computer computer = files::ThisComputer();
        EXPECT_EQ(computer.machineId, c.id) << c.what;
        EXPECT_EQ(computer.name, "事務所2") << c.what;
    }
}

// A machine identity that is there but cannot be read is no computer without one.
TEST(ThisComputer, AMachineIdentityThatCannotBeReadIsAnError)
{
    TempFolder t;
    t.folder("machine-id");
    files::ScopedComputerStandIn standIn(t / "machine-id", "事務所2");
    try {
        files::ThisComputer();
        FAIL() << "read a folder as the machine identity";
    } catch (const RunTimeError &e) {
        EXPECT_EQ(e.number, 75);
        EXPECT_NE(e.description.find((t / "machine-id").string()), std::string::npos) << e.description;
    }
}
