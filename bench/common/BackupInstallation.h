// The throw-away installation the backup benchmarks work in: an empty photo database, a photo
// root and a backup drive "E:" (fixed) with its Morbeck folder, all under `dir`, the database
// open. KESMAR_BINARY_DIR is the build holding the empty Photo.mdb.
#pragma once

#include "main/core/common.h"

#include "platform/drive/drive.h"

#include <filesystem>
#include <fstream>

inline void MakeBackupInstallation(const std::filesystem::path &dir)
{
    namespace fs = std::filesystem;
    fs::create_directories(dir / "app");
    fs::create_directories(dir / "photo");
    fs::create_directories(dir / "card" / "Morbeck");
    fs::copy_file(fs::path(KESMAR_BINARY_DIR) / "Photo.mdb", dir / "app" / "Photo.mdb",
                  fs::copy_options::overwrite_existing);
    std::ofstream(dir / "drives.ini") << "E=" << (dir / "card").string() << "\nE.type=fixed\n";
    drive::setTablePath(dir / "drives.ini");
    common.AppDir = (dir / "app").string();
    common.FileDir = (dir / "photo").string();
    common.BackDir = "E:";
    DB_OPEN();
}
