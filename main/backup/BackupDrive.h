// The backup drive and the free space shown under the backup window's lists.
#pragma once

#include <cstdint>
#include <string>

// A free space rounded to two decimals in whole hundredths (a half goes to the even neighbour),
// with its unit: "GB" from 1,024,000,000 bytes, "MB" from 1,024,000, "KB" below.
struct FreeSpaceAmount {
    std::uint64_t hundredths = 0;
    std::string unit;
    // The amount in its shortest decimal form with "." ("12.5", "3", "0.12").
    std::string AmountText() const;
};

FreeSpaceAmount ClassifyFreeSpace(std::uint64_t freeBytes);

// " 空き領域 " followed by the amount, " " and the unit.
std::string FreeSpaceText(const FreeSpaceAmount &amount);

// The free space of drive "X:". Run-time error 68 for a letter without a drive, 71 for a drive
// that is not ready.
FreeSpaceAmount DriveFreeSpace(const std::string &drive);

// Why drive "X:" cannot be the backup drive, by its type; empty when it can.
std::string BackupDriveRefusal(const std::string &drive);

// Why a backup cannot be written on the backup drive now, when this user may not write its folder
// Morbeck (or, where that is still to be made, the drive's own folder): a write-protected card,
// a drive mounted read-only, a folder of another user. Empty when it may, and when the drive
// cannot be asked: the backup then names what it meets. The drive stays usable for a restore.
std::string BackupWriteRefusal();

// Writes Morlake.ini (SaveIniSettings) with the backup drive taken from `listDrive` (its first two
// characters, trimmed) and only then makes it BackDir: a failed write leaves BackDir and the file
// as they were and throws its run-time error.
void SaveIniFileWith(const std::string &listDrive);

// The drive letter of "X:" (upper case), or 0.
char DriveLetterOf(const std::string &drive);
