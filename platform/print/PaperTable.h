// The Windows paper numbers with their names and sizes: the one table of them, which decides the
// form list's order, the paper a job prints on and the paper a page is laid out on.
#pragma once

#include <cstdlib>

namespace print
{

inline constexpr int kStandardPapers = 118;

struct StandardPaper {
    const char *name;
    int width;  // 0.1 mm
    int length; // 0.1 mm
};

// The paper of a number 1..118 (an empty name for numbers Windows leaves unused or that are not
// listed); any other number gives an empty paper.
const StandardPaper &StandardPaperAt(int number);
// The first paper number of that portrait size (to the millimetre), 256 when none.
int StandardPaperOfSize(int width, int length);

} // namespace print
