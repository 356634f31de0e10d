// The one writer of Morlake.ini: the six settings as the program writes them back (the backup
// window's change of backup drive, the intake's rewrite).
#pragma once

#include <string>

struct IniSettings {
    std::string AppDir, DatDir, FileDir, BackDir, BackPcDir, NKdbH;
};

// The settings the program holds now (common).
IniSettings CurrentIniSettings();

// The file's lines "AppDir=", "DatDir=", "FileDir=", "BackDir=", "BackPcDir=" and, only when
// NKdbH is not empty, "NKdbH=", each with its value and nothing added.
std::string IniFileLines(const IniSettings &settings);

// Writes the file in the current folder, where INI_PATH reads it: CP932, CR LF, whole and
// atomically, so a failed write leaves the former file as it was. A value that CP932 cannot hold
// throws run-time error 5 before anything is written; a failed write throws its error (61 disk
// full ...). The shared values are not changed: callers take them over once the write succeeded.
void WriteIniFile(const IniSettings &settings);
