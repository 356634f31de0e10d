// A folder only this user can enter, for working files others must not read or replace.
#pragma once

#include <string>

namespace files
{

// Makes the folder with mode 0700 at creation (never a moment open to others) or accepts an
// existing one that is a real folder of this user that no one else may enter. False otherwise
// (a link, another owner, a folder others may enter): the caller must not use it; `why` (when
// given) then names the folder and what is wrong with it.
bool MakePrivateFolder(const std::string &path, std::string *why = nullptr);

} // namespace files
