// The rules a constructor name must meet before it becomes a folder under the photo root, shared
// by the new constructor and rename dialogs and by the hub's deletion.
#pragma once

#include <filesystem>
#include <string>

// The refusal shown for a name holding one of the characters a folder name may not hold.
inline constexpr const char *ForbiddenNameMessage =
    "'\\''?''!'';'':''>''<''*''/''|'','を含んだ業者名は登録できません。";

// True when the (trimmed) name holds \ ? , ! ; : > < * | /, or cannot be a folder of its own
// here: "." or "..", or a leading "." (such a folder is hidden and would never be listed).
bool HasForbiddenCharacter(const std::string &name);

// True when the name as a whole reads as a number ("123", "-5", "1,000").
bool IsNumberOnly(const std::string &name);

// True when the photo root holds an entry of exactly that name, or one that its file system
// takes for it (a file system that ignores case). Here "kato" and "KATO" are two folders; the
// unsorted box alone is reserved in every spelling, since the program finds it by that name.
bool ConstructorFolderExists(const std::string &name);

// The refusal for a name holding a character that code page 932 cannot hold (every ledger,
// backup and workbook writes the name in it); empty when every character fits.
std::string Cp932RefusalMessage(const std::string &name);

// True when the name is longer than the photo root's file system allows for one folder name.
// The refusals name what the folder is for: a constructor's, or a work's.
bool IsTooLongForFolder(const std::string &name);
inline constexpr const char *TooLongNameMessage = "業者名が長すぎるため、フォルダを作成できません。";
inline constexpr const char *TooLongWorkNameMessage = "現場名が長すぎるため、フォルダを作成できません。";

// The messages of a command whose constructor is no longer where the grid showed it (its
// folder or its register row went meanwhile); nothing is changed then.
inline constexpr const char *MissingFolderMessage = "選択された業者のフォルダが見つかりません。";
inline constexpr const char *MissingRowMessage = "選択された業者の登録データが見つかりません。";

// A folder name as the user reads it. Names are kept as bytes exactly as on disk; one that is
// not UTF-8 (unpacked from a Windows archive) is decoded as CP932, and bytes that neither
// decodes are shown escaped ("\x8A"). ShownFolderName also makes leading and trailing blanks
// visible ("ABC␣"), so that two folders differing only there are told apart in the grid.
std::string ReadableFolderName(const std::string &stored);
std::string ShownFolderName(const std::string &stored);

// The path of the constructor folder `name`: always a direct child of the photo root. Empty
// when the name could reach anywhere else (a separator, "." or ".."); callers then refuse with
// ForbiddenNameMessage.
std::filesystem::path ConstructorFolderPath(const std::string &name);

// The reading as stored: full-width hiragana ("ﾔﾏﾀﾞ" -> "やまだ"), and as shown for editing:
// half-width katakana ("やまだ" -> "ﾔﾏﾀﾞ").
std::string StoredReading(const std::string &typed);
std::string ShownReading(const std::string &stored);
