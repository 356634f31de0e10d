/*
 * Turns a drive's free byte count into the rounded amount and unit shown in the backup window, and
 * decides whether a drive may take a backup. DriveFreeSpace first gets the letter through
 * DriveLetterOf, then asks the platform for the free bytes and passes them to ClassifyFreeSpace;
 * AmountText and FreeSpaceText format the result. BackupDriveRefusal and BackupWriteRefusal return
 * a message, or empty text when there is nothing to refuse, and SaveIniFileWith stores the chosen
 * drive in the settings.
 */
#include "main/backup/BackupDrive.h"

#include "main/backup/FolderOperations.h"
#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/drive/drive.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

#include <cctype>

FreeSpaceAmount ClassifyFreeSpace(std::uint64_t freeBytes)
{
    std::uint64_t divisor = 1024;
    std::string unit = "KB";
    if (freeBytes >= 1024000000ULL) {
        divisor = 1024000000ULL;
        unit = "GB";
    } else if (freeBytes >= 1024000ULL) {
        divisor = 1024000ULL;
        unit = "MB";
    }
    // Whole numbers only, so that an exact half is seen as one and goes to the even neighbour.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(freeBytes) * 100;
    std::uint64_t q = static_cast<std::uint64_t>(scaled / divisor);
    const std::uint64_t r = static_cast<std::uint64_t>(scaled % divisor);
    // Half goes to even: with a remainder of exactly half the divisor, a quotient of 1234 stays
    // 1234 and 1235 becomes 1236.
    if (2 * static_cast<unsigned __int128>(r) > divisor ||
        (2 * static_cast<unsigned __int128>(r) == divisor && q % 2 == 1))
        ++q;
    return FreeSpaceAmount{q, unit};
}

std::string FreeSpaceAmount::AmountText() const
{
    // For example, 1250 hundredths gives "12.5", because a trailing zero is dropped, and 7 gives
    // "0.07".
    std::string text = std::to_string(hundredths / 100);
    const unsigned fraction = static_cast<unsigned>(hundredths % 100);
    if (fraction != 0) {
        text += '.';
        text += static_cast<char>('0' + fraction / 10);
        if (fraction % 10 != 0)
            text += static_cast<char>('0' + fraction % 10);
    }
    return text;
}

std::string FreeSpaceText(const FreeSpaceAmount &amount)
{
    return " 空き領域 " + amount.AmountText() + " " + amount.unit;
}

char DriveLetterOf(const std::string &drive)
{
    const std::string d = text::trim(drive);
    // Only the first non-blank character counts, and it must be an ASCII letter: "c:" gives 'C',
    // while "" or "1:" gives 0.
    if (d.empty() || !std::isalpha(static_cast<unsigned char>(d[0])) ||
        static_cast<unsigned char>(d[0]) >= 0x80)
        return 0;
    return static_cast<char>(std::toupper(static_cast<unsigned char>(d[0])));
}

FreeSpaceAmount DriveFreeSpace(const std::string &drive)
{
    const char letter = DriveLetterOf(drive);
    if (letter == 0)
        throw RunTimeError(68, text::vbErrorMessage(68) + " (" + drive + ")");
    return ClassifyFreeSpace(drive::freeBytes(letter));
}

std::string BackupDriveRefusal(const std::string &drive)
{
    const char letter = DriveLetterOf(drive);
    // A string without a letter is treated as a missing root; only the four listed types give a
    // message, and every other type is accepted.
    switch (letter == 0 ? drive::DriveType::NoRootDir : drive::type(letter)) {
    case drive::DriveType::Unknown:
        return "未知のドライブです";
    case drive::DriveType::NoRootDir:
        return "ドライブが存在しません";
    case drive::DriveType::CdRom:
        return "このドライブには保存できません(CD-ROM)";
    case drive::DriveType::RamDisk:
        return "このドライブには保存できません(RAMﾃﾞｨｽｸ)";
    default:
        return {};
    }
}

std::string BackupWriteRefusal()
{
    try {
        const BackupPath root = BackupRootPath();
        // A root that does not exist yet is judged by its parent, where it would be made.
        files::checkWritable(Folder_Exists(root) ? root : root.parent_path());
    } catch (const RunTimeError &e) {
        // Only error 70 turns into a message; any other run-time error from the check falls
        // through to an empty result.
        if (e.number == 70)
            return "このドライブには保存できません(書き込み禁止)";
    }
    return {};
}

void SaveIniFileWith(const std::string &listDrive)
{
    IniSettings settings = CurrentIniSettings();
    // Trimmed first, then cut to two characters, so "  D:\x" is stored as "D:".
    settings.BackDir = text::trim(listDrive).substr(0, 2);
    SaveIniSettings(settings);
}
