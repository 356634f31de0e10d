// What the two take-over windows (constructors, and works of one constructor) share: the folder
// steps, the overwrite question, and the checks that keep a name from the other database from
// reaching anything outside the photo root.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

// The folder test of the take-over.
bool FolderExists(const std::string &path);

// Deletes a folder with everything in it. Only a folder strictly inside the photo root is ever
// deleted: any other path is refused with a message and false. Other failures end the program
// through the common error box under `label`.
bool Folder_Delete(const std::string &path, const char *label);

// Makes the constructor folder `name` under the photo root, or the work folder `name` in the
// constructor folder `coFolder`. A folder that cannot be made is said in a message (permission
// denied and an existing folder with the error's own text) and gives false.
bool CreateImportFolder(const std::string &name);
bool CreateImportFolder(const std::string &name, const std::string &coFolder);

// The name of an entry of the other database as a folder name: NAME_CHAR_FIX, then the hub's
// rule. Empty when no folder may be made of it (empty, "." or "..", a leading ".", a control
// character); a message naming the entry has then been shown.
std::string TakeOverFolderName(const std::string &first, const std::string &second);

// Asks whether the folder `coFolder` (with `workFolder` for a work, else empty) may be deleted
// and made again, unless "すべて上書き" was answered before in this take-over: `answer` is the
// take-over's last answer (0 overwrite, 1 overwrite all, 2 leave) and becomes the new one. True
// to overwrite. A question closed without an answer keeps everything, `answer` included.
bool AskOverwrite(const std::string &coFolder, const std::string &workFolder, long &answer);

// Runs one entry's register changes in one transaction after its folder steps. A failure rolls
// back, is said naming the entry, and gives false; the take-over goes on with the next entry.
bool InOneTransaction(const std::string &entry, const std::function<void()> &changes);

// Today as stored in the register, "yyyymmdd".
std::string TakeOverToday();
