// The user's printer options files as libcups reads them (lpoptions): the system's, then the user's
// own, whose lines come later and so win, option by option. Each "Dest" or "Default" line names a
// queue or one of its instances ("name/instance"), with the options the user chose for it.
#pragma once

#include <string>
#include <vector>

namespace print::detail
{

struct UserOptionsLine {
    bool isDefault = false;
    std::string printer;
    std::string options; // "name=value ..." as the line has them
};

std::vector<UserOptionsLine> UserOptions();

// The options the user chose for `printer` ("name" or "name/instance"), as libcups's list of
// destinations gathers them: every line for it adds its options over those before, one option at a
// time, and an instance begins with its queue's options as they stand at the instance's first line.
// One line of "name=value ..." per options line, in the order they apply; a line's options are read
// apart from the next line's, as libcups reads each line.
std::string UserOptionsOf(const std::vector<UserOptionsLine> &lines, const std::string &printer);

} // namespace print::detail
