// File and folder services of the platform: what the program did through the file-system
// object, the kernel file calls and the drive, folder and file list boxes.
//
// Windows file names ignore letter case and the program relies on that ("photo.mdb" opened as
// "Photo.mdb", "*.jpg" matching "A.JPG"): every path given here is first resolved component by
// component, taking an entry that differs only in case when the exact name does not exist.
//
// Failures throw RunTimeError with the number the original's run-time error had:
// 53 file not found, 58 file already exists, 61 disk full, 70 permission denied,
// 75 path/file access error, 76 path not found, 5 invalid argument (a bad name or pattern),
// 7 out of memory (a file too large to read whole).
#pragma once

#include "platform/text/text.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace files
{

using Path = std::filesystem::path;

// ---- names ---------------------------------------------------------------------------------

// The path with each component that does not exist as written replaced by the entry of its
// folder that matches it ignoring case (the exact spelling wins; among several case variants
// the first in name order). Components after the first one that matches nothing are kept as
// written, so the result also names a file or folder still to be made.
Path resolve(const Path &p);

// The name of the file or folder at `p` as stored on disk (its last component). 53 when
// nothing is there.
std::string storedName(const Path &p);

// A name that came from outside (a folder on disk, a CSV field, another database) is usable as
// one path component: not empty, no "/" or "\", no control character (a line break, a tab, NUL,
// DEL, U+0080 to U+009F), not "." or "..". No name the program makes holds one of them.
bool isSafeName(std::string_view name);
// True when `s` holds a control character as isSafeName counts them.
bool hasControlCharacter(std::string_view s);
// `dir` joined with the stored name `name` as one component: the one way a name read from a
// database row or a file becomes a path. 5 (invalid argument) naming it when it is not a safe
// name, so that no stored name reaches outside its folder.
Path childPath(const Path &dir, std::string_view name);

// True when `p` lies inside `root`, both taken absolute with links, "." and ".." resolved
// (`root` itself is not inside). Guards deletes, moves and renames of names from outside.
bool isInside(const Path &p, const Path &root);
// True when both name the same folder, taken as isInside takes them ("a/b/", "a/./b" and a link
// to it are "a/b").
bool isSameFolder(const Path &a, const Path &b);

// The names of one folder that are the same file, by the rule resolve follows: `foldedName` is
// the form in which text::equalsIgnoreCase compares, so two names have the same folded name
// exactly when they are equal ignoring case. A set of folded names holds the names taken.
std::string foldedName(std::string_view name);
// `wanted` when `taken` (folded names) does not hold it; else its stem (up to its last ".")
// followed by "_2", "_3", ... and its extension, the first that `taken` does not hold.
std::string freeName(const std::string &wanted, const std::set<std::string> &taken);

// True when `name` matches one of the `;`-separated patterns ("*.jpg;*.bmp"), ignoring case.
// "*" is any run of characters, "?" one character; "*.*" and "*" match every name. Blanks
// around each pattern are ignored.
bool matchesPattern(std::string_view name, std::string_view patterns);

// ---- existence -----------------------------------------------------------------------------

bool fileExists(const Path &p);   // a file (or a link to one)
bool folderExists(const Path &p); // a folder (or a link to one)
// False only when nothing is at `p`. A file, a folder, a link (a broken one too) and an entry
// that cannot be looked at (its folder unreadable, an I/O error) are there: "nothing there" is
// what the system says, never what a failure to look leaves.
bool entryExists(const Path &p);

// Nothing when this user may make, rename and remove entries in the folder `dir` (write and
// search permission, on a file system mounted for writing), as the system answers for this user
// and not by the mode bits alone: 70 when it may not, 76 when `dir` is not a folder.
void checkWritable(const Path &dir);

// The read-only attribute: a file or folder without any write permission. Setting it removes
// every write permission; clearing it ("normal" attributes) gives the owner write permission.
// 53 when missing.
bool isReadOnly(const Path &p);
void setReadOnly(const Path &p, bool readOnly);

// ---- copy, move, rename, delete, create ----------------------------------------------------

// Copies a file, keeping its last-write time. `to` may name an existing folder, which then
// receives the file under its own name. The copy is written beside the target and renamed
// over it, so a failed copy never leaves a half-written or lost target. A pipe, a socket or a
// device at the target (or a link to one) is never replaced: 75 in the words of nodeInPlaceOf
// (ReplacementFile.h), before anything is written.
// 53 source missing, 58 target exists and !overwrite, 70 source and target are one file,
// 76 target folder missing.
void copyFile(const Path &from, const Path &to, bool overwrite = true);

// Copies a folder with everything in it to `to`. An existing folder `to` receives the
// contents merged into it, files of the same name replaced when `overwrite` (else 58) but no
// other node, as copyFile refuses it; a missing one is created, but its parent must exist (76).
// Files keep their last-write times; links are copied as links, never followed. 76 when the
// source folder is missing; 70 when `to` lies inside the source. A failure stops the copy at
// that entry: what was copied stays.
void copyFolder(const Path &from, const Path &to, bool overwrite = true);

// Moves a file or a folder (with its tree) to a new path, also across file systems; the
// last-write times are kept. 58 when the target exists; 53/76 when the source is missing.
void move(const Path &from, const Path &to);

// Renames the file or folder `p` within its folder. `newName` must be a safe name (else 5);
// a name differing only in case renames in place; another existing entry gives 58.
void rename(const Path &p, std::string_view newName);

// Deletes a file. The last component may hold "*" and "?": every matching file of the folder
// that listFiles shows is deleted (53 when none matches). A read-only file is deleted only
// when `force` is set (else 70).
void deleteFile(const Path &p, bool force = false);

// Deletes a folder with everything in it. 76 when missing; 70 when a read-only file is met
// without `force` (then the files deleted before it stay deleted, as on Windows).
void deleteFolder(const Path &p, bool force = false);

// Creates one folder. 58 when it exists, 76 when its parent does not.
void createFolder(const Path &p);
// Creates a folder and any missing parents; an existing folder is fine.
void createFolders(const Path &p);

// ---- times and space -----------------------------------------------------------------------

// The last-write time as local date and time. 53 when missing.
text::DateTime lastWriteTime(const Path &p);
// Sets the last-write time (local time); the last-access time is kept. 53 when missing.
void setLastWriteTime(const Path &p, const text::DateTime &localTime);
// Sets the last-write time to local midnight (00:00:00.000) of `day`.
void setLastWriteDay(const Path &p, const text::Date &day);

// Bytes free for the user on the file system that holds `p`. 76 when `p` does not exist.
std::uint64_t freeSpace(const Path &p);

// ---- enumeration ---------------------------------------------------------------------------

// Names of the folders directly inside `dir`, in name order (case ignored, then exact).
// Hidden entries (names starting with ".", this system's hidden attribute: a card's
// ".Trash-1000", the temporaries of replaceFile) are left out, as the list boxes left out
// hidden ones, unless `includeHidden`. 76 when `dir` is not a folder; 70 when this user may not
// read it, or not look into a folder above it (it is there, whatever it holds).
std::vector<std::string> listFolders(const Path &dir, bool includeHidden = false);
// Names of the files directly inside `dir` that match `patterns` (see matchesPattern), in
// name order; hidden files and failures as for listFolders.
std::vector<std::string> listFiles(const Path &dir, std::string_view patterns = "*.*",
                                   bool includeHidden = false);

// ---- file contents -------------------------------------------------------------------------

// Reads a whole file. 53 when missing; 7 (out of memory) when larger than maxBytes.
std::string readFile(const Path &p, std::uintmax_t maxBytes = 256u << 20);
// Reads a whole file as readFile does, but answers nothing for one larger than maxBytes: for a
// file whose size tells whether it can be what it should be (an identity, a record), a larger
// one is a fact about the file, not a failure to read it.
std::optional<std::string> readFileAtMost(const Path &p, std::uintmax_t maxBytes);

// Replaces the file's contents atomically: the bytes go to a temporary file beside it, which
// is flushed and renamed over the old file, so readers see the old or the new contents, never
// a mix. A new file is made when none exists; an existing file keeps its permissions.
void replaceFile(const Path &p, std::string_view bytes);

// Reads a CP932 text file as UTF-8 lines. Lines end with CR LF, LF or CR; a last line without
// an end is read as well. A byte sequence that is not CP932 throws 5 naming the line, unless
// `lenient` (then it reads as U+FFFD).
std::vector<std::string> readLines(const Path &p, bool lenient = false);

// Writes UTF-8 lines as a CP932 text file, each line ended by CR LF, replacing the file
// atomically. A character that CP932 cannot hold throws 5 naming the line before anything is
// written, unless `lenient` (then it is written as "?", as the ANSI conversion did).
void writeLines(const Path &p, const std::vector<std::string> &lines, bool lenient = false);

// ---- names taken exactly as written --------------------------------------------------------

// Folders made outside the program may differ only in letter case or in blanks ("kato" and
// "KATO", "ABC" and "ABC "), and here both exist side by side. Where the program acts on one
// such folder, these take the path exactly as written and never a case variant.

// Creates one folder at exactly `p`. 58 when an entry of that name exists (on a file system
// that ignores case, also one differing only in case), 76 when its parent does not exist.
void createFolderExact(const Path &p);
// Renames the entry at exactly `p` within its folder; an existing entry is never replaced.
// 5 for an unsafe new name, 53 when `p` is missing, 58 when the new name is taken.
void renameExact(const Path &p, std::string_view newName);
// Deletes the folder at exactly `p` with everything in it, as deleteFolder does. 76 when no
// folder of exactly that name exists.
void deleteFolderExact(const Path &p, bool force = false);
// True when a folder of exactly that name is at `p` (a link to a folder does not count).
bool folderExistsExact(const Path &p);
// The longest name, in bytes, that an entry of the folder `dir` may have.
std::size_t maxNameLength(const Path &dir);

} // namespace files
