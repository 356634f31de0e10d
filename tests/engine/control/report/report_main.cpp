// Entry point of the report tests. Each test runs in a process of its own (ctest), side by side
// with others; the control's temporary files go to a private folder of this process only, so that
// a test's check that nothing of them is left never sees another run's files.
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char **argv)
{
    const TempFolder temp;
    ::setenv("SHELTRA_TEMP_DIR", temp.path().c_str(), 1);
    // The outside readers print the pages' texts in UTF-8.
    ::setenv("LC_ALL", "C.UTF-8", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
