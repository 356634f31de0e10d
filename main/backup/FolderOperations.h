// The file and folder procedures of the backup window. Each does one thing to the photo tree
// (under FileDir) or the backup tree (Morbeck on the backup drive BackDir), shows the message
// its kind of failure has always shown, and returns every failure to the caller: a pass over
// selected rows stops that row, keeps its former state and lists the failures at its end.
// None of them ends the program, and none fails silently.
//
// Names that come from outside (a folder on disk, a grid cell, a CSV field) are trimmed once and
// must be one path component; every path written or deleted must lie under its root.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

using BackupPath = std::filesystem::path;

// What a procedure did: number 0 when it succeeded, else the run-time error's number and a text
// naming the procedure, the path and the error, for the caller's list of failures.
struct FolderResult {
    int number = 0;
    std::string description;
    explicit operator bool() const { return number == 0; }
};

// The photo root and the backup root (BackDir's drive, folder "Morbeck") as paths here.
BackupPath PhotoRootPath();
BackupPath BackupRootPath();

bool File_Exists(const BackupPath &path);
bool Folder_Exists(const BackupPath &path);

// Deletes a file, read-only or not. A missing file shows "ファイルが存在しません".
FolderResult File_Delete(const BackupPath &path);
// Renames a file within its folder.
FolderResult EditFile(const BackupPath &path, const std::string &newName);
// Creates "Morbeck" at the root of the drive that `drivePath` ("E:", or a path on a drive) lies
// on. An existing one shows "既に同名のフォルダが存在".
FolderResult NewFolder(const std::string &drivePath);
// Renames a folder to the trimmed new name.
FolderResult EditFolder(const BackupPath &path, const std::string &newName);
// Copies the folder `source` with its contents to the backup root or the photo root under the
// trimmed name, merging into an existing folder. A missing source or root shows
// "元データがありません (パス名:<source>)".
FolderResult Folder_Copy_BCK(const BackupPath &source, const std::string &name);
FolderResult Folder_Copy_Input(const BackupPath &source, const std::string &name);
// Merges the contents of `source` into the photo root.
FolderResult Folder_Copy_Input_All(const BackupPath &source);
// Creates the folder of the trimmed target name (a constructor, or constructor and work joined
// by "\") under the backup root or the photo root when it is missing; an existing one is left as
// it is. The temporary name of the former procedure is no longer used. Refusals by the system
// (permission denied, a file in the way) show the system's description.
FolderResult Folder_Make_BCK(const std::string &temporaryName, const std::string &targetName);
FolderResult Folder_Make_Input(const std::string &temporaryName, const std::string &targetName);
// Deletes a folder of the photo tree, read-only files not forced. A folder already gone calls
// `relistPcSide` (the computer-side list is rebuilt) without a message.
FolderResult Folder_Delete_PC(const BackupPath &path, const std::function<void()> &relistPcSide = {});
// Deletes a folder of the backup tree. A folder already gone shows "選択フォルダが見つかりません。".
FolderResult Folder_Delete_BCK(const BackupPath &path);
