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

// True when a folder of that name lies under the photo root. Names are compared ignoring case,
// as the folder names of the photo root are.
bool ConstructorFolderExists(const std::string &name);

// The path of the constructor folder `name`: always a direct child of the photo root. Empty
// when the name could reach anywhere else (a separator, "." or ".."); callers then refuse with
// ForbiddenNameMessage.
std::filesystem::path ConstructorFolderPath(const std::string &name);

// The reading as stored: full-width hiragana ("ﾔﾏﾀﾞ" -> "やまだ"), and as shown for editing:
// half-width katakana ("やまだ" -> "ﾔﾏﾀﾞ").
std::string StoredReading(const std::string &typed);
std::string ShownReading(const std::string &stored);

// The next constructor number: one more than the largest of the register, 1 for an empty one.
long NextConstructorNumber();
