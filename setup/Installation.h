// Making an installation of Kesmar: the install tree, the program files copied from the set-up
// medium (the report engine and its libraries among them), the settings file Morlake.ini, the
// engine's entry in the user's registry, the user's fontconfig aliases of the template's faces
// and the desktop launcher. No widgets: the set-up window and the demo both make installations
// through here.
//
// Everything is checked before anything is made (CheckInstallation). A new installation is
// built in a hidden folder beside its place and renamed into place at the end, so it appears
// whole or not at all. An earlier installation is never overwritten: with the user's consent
// only its program files are renewed, and its database, settings file and photographs stay.
#pragma once

#include "main/core/IniFile.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace setup
{

namespace stdfs = std::filesystem;

// The folder the installation makes under the install path, its photo root and unsorted box.
inline constexpr const char *InstallFolderName = "Quillon";
inline constexpr const char *PhotoRootName = "Morlake";
inline constexpr const char *UnsortedBoxName = "未整理BOX";
inline constexpr const char *DatabaseFileName = "photo.mdb";
inline constexpr const char *ProgramFileName = "Kesmar";
inline constexpr const char *IconFileName = "Kesmar.png";
inline constexpr const char *LauncherFileName = "dozudazu.desktop";
// The program's title, shown as the launcher's name.
inline constexpr const char *ProgramTitle = "Kesmar 写真台帳";
// The fontconfig file in the user's fontconfig folder (its conf.d) through which every program of
// the user draws the template's faces with the IPA fonts, as the engine does.
inline constexpr const char *FaceAliasFileName = "60-kesmar-faces.conf";

// The report engine, which the installation enters in the user's registry so that the program
// creates it by its class identifier, and the libraries it and the program load from beside
// themselves.
inline constexpr const char *EngineFileName = "libSheltra.so";
inline constexpr std::array<const char *, 7> LibraryFileNames{
    EngineFileName,           "libplatform_com.so", "libplatform_fork.so", "libplatform_gdi.so",
    "libplatform_imaging.so", "libplatform_win.so", "libplatform_winqt.so"};

template <std::size_t N> constexpr auto WithLibraries(const std::array<const char *, N> &files)
{
    std::array<const char *, N + LibraryFileNames.size()> all{};
    std::copy(files.begin(), files.end(), all.begin());
    std::copy(LibraryFileNames.begin(), LibraryFileNames.end(), all.begin() + N);
    return all;
}

// The files of the set-up medium, by the names the installation gives them.
inline constexpr auto MediumFileNames = WithLibraries(
    std::array<const char *, 5>{"Morlake.xls", IniFileName, DatabaseFileName, ProgramFileName, IconFileName});
// The files an earlier installation gets anew: the program's own, never its data or settings.
inline constexpr auto RenewedFileNames =
    WithLibraries(std::array<const char *, 3>{"Morlake.xls", ProgramFileName, IconFileName});

struct InstallRequest {
    stdfs::path medium;      // the folder holding the program files (the tool's start folder)
    stdfs::path installPath; // the folder under which the install folder is made
    char backupDrive = 'C';  // BackDir
    char intakeDrive = 'C';  // DatDir
    bool shortcut = false;   // make the desktop launcher
    stdfs::path desktop;     // the desktop folder; the user's own when empty
};

enum class InstallKind {
    New,     // no installation there yet
    Renewal, // an earlier installation: only its program files are renewed
};

// What the checks found: whether and how the installation can go ahead.
struct InstallPlan {
    bool accepted = false;
    std::string refusal; // why not, naming the file or the reason (when !accepted)
    InstallKind kind = InstallKind::New;
    stdfs::path appDir;                         // the install folder (AppDir)
    std::map<std::string, stdfs::path> sources; // medium file of each name, as found on disk
};

struct InstallOutcome {
    stdfs::path appDir;
    InstallKind kind = InstallKind::New;
    bool launcherWritten = false;
    std::string launcherFailure; // why the launcher asked for could not be saved; empty if none
    bool engineRegistered = false;
    std::string engineFailure;    // why the installed engine could not be registered; empty if none
    std::string faceAliasFailure; // why the fontconfig aliases could not be written; empty if none
};

// Checks the request and changes nothing: every medium file present (exact name first, else one
// differing only in letter case), the install path an existing writable folder whose install
// folder can be written into the settings file, and what is already in its place.
InstallPlan CheckInstallation(const InstallRequest &request);

// Carries out an accepted plan. A failure of the tree, the copies or the settings file throws
// RunTimeError with nothing of a new installation left behind (a renewal keeps the files
// renewed before the failure, each whole). The installed engine is then registered by its
// installed path, a renewal's included, so the registry names the engine that is there now, and
// the face aliases are written anew (FaceAliasFile). An engine that cannot be registered, aliases
// that cannot be written or a launcher that cannot be saved do not undo the installation: the
// outcome says why, and installing again does it again.
InstallOutcome RunInstallation(const InstallPlan &plan, const InstallRequest &request);

// The user's fontconfig file of the face aliases: conf.d of the fontconfig folder in the
// per-user configuration folder, which fontconfig reads for every program of the user.
stdfs::path FaceAliasFile();

// The settings of a new installation: the install folder, its photo root and the two drives.
IniSettings NewInstallationSettings(const stdfs::path &appDir, char intakeDrive, char backupDrive);

// The completion message: the original's, with what was renewed or not done added.
std::string CompletionMessage(const InstallOutcome &outcome);

} // namespace setup
