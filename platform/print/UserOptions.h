// The user's printer options files as libcups reads them (lpoptions): the system's, then the user's
// own, whose lines come later and so win, option by option. Each "Dest" or "Default" line names a
// queue or one of its instances ("name/instance"), with the options the user chose for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace print::detail
{

struct UserOptionsLine {
    bool isDefault = false;
    std::string printer;
    std::string options; // "name=value ..." as the line has them
};

// The files, in the order they are read: the system's under the server root (CUPS_SERVERROOT), then
// the one in the user's home (HOME, else the home the password file gives the user; none where it
// gives none).
std::vector<std::string> UserOptionsFiles();

// The "Dest" and "Default" lines of a file's `text`, as libcups reads them: a line ends at a line
// feed, a carriage return or both, and at most 8191 bytes go to one line (what follows is read as
// the next); a line's first "#" ends it, but where a backslash quotes it (the backslash goes).
std::vector<UserOptionsLine> UserOptionsLines(std::string_view text);

std::vector<UserOptionsLine> UserOptions();

// Whether some line names `printer` ("name/instance") itself: an instance no line names is none.
bool NamedInUserOptions(const std::vector<UserOptionsLine> &lines, const std::string &printer);

// The options the user chose for `printer` ("name" or "name/instance"), as libcups's list of
// destinations gathers them: every line for it adds its options over those before, one option at a
// time, and an instance begins with its queue's options as they stand at the instance's first line.
// One line of "name=value ..." per options line, in the order they apply; a line's options are read
// apart from the next line's, as libcups reads each line.
std::string UserOptionsOf(const std::vector<UserOptionsLine> &lines, const std::string &printer);

} // namespace print::detail
