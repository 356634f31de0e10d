// The user's printer options files as libcups reads them (lpoptions): the system's, then the user's
// own, whose lines come later and so win. Each "Dest" or "Default" line names a queue or one of its
// instances ("name/instance"), with the options the user chose for it.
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

// The options the user chose for `printer` ("name" or "name/instance"), the last line's.
std::string UserOptionsOf(const std::vector<UserOptionsLine> &lines, const std::string &printer);

} // namespace print::detail
