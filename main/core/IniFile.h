// Morlake.ini, the program's settings file: its keys, its lines as every writer writes them, the
// value of a line as the reader takes it, and the one atomic writer. The main program and the
// set-up tool both write it from here, so the file has one form whoever made it; reading it into
// the shared values at start and writing it back are the shared module's (INI_PATH,
// SaveIniSettings in common.h).
//
// The file is CP932 text, one setting a line, each line a key, "=" and the value, ended by CR LF,
// from the first line on, with no section line. Its reader takes the values by position (line 1
// AppDir, line 2 DatDir, ...) and never looks at a key, so the order of IniKeys is the format.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

inline constexpr const char *IniFileName = "Morlake.ini";

// The keys of lines 1 to 6.
inline constexpr std::array<const char *, 6> IniKeys = {"AppDir",  "DatDir",    "FileDir",
                                                        "BackDir", "BackPcDir", "NKdbH"};

struct IniSettings {
    std::string AppDir, DatDir, FileDir, BackDir, BackPcDir, NKdbH;
};

// The lines "AppDir=", "DatDir=", "FileDir=", "BackDir=", "BackPcDir=" and, only when NKdbH is
// not empty, "NKdbH=", each followed by its value with nothing added, and no further line: a
// file of five lines reads as one whose sixth is "NKdbH=".
std::vector<std::string> IniFileLines(const IniSettings &settings);

// True when `value` can stand in the file as it is: CP932 can hold it and it breaks no line.
bool FitsIniFile(const std::string &value);

// Writes folder/Morlake.ini with IniFileLines, whole and atomically: a failed write leaves the
// former file as it was. A value that does not fit the file throws run-time error 5 before
// anything is written; a failed write throws its error (61 disk full, 70 permission denied, ...).
void WriteIniFile(const std::filesystem::path &folder, const IniSettings &settings);

// The value of one line, as the reader takes it: an empty (or blank) line stays as it is; else the
// text after the first "=" of the trimmed line. Nothing when a non-empty line has no "=".
std::optional<std::string> IniLineValue(const std::string &line);

// A line longer than this holds no setting: it is far longer than any path, and a file of such
// lines is refused before anything of it is used. A file longer than MaxIniFileBytes is refused
// as a whole.
inline constexpr std::size_t MaxIniLineBytes = 32 * 1024;
inline constexpr std::size_t MaxIniFileBytes = 1024 * 1024;

struct IniFileContents {
    // The lines (UTF-8) up to the first one refused.
    std::vector<std::string> lines;
    // Set when the file is refused for its length: the number (from 1) of the first line longer
    // than MaxIniLineBytes, 0 for a file longer than MaxIniFileBytes.
    std::optional<std::size_t> tooLong;
};

// Reads the file's lines (CP932; lines end with CR LF, LF or CR). A missing or unreadable file, or a
// byte sequence that is not CP932, throws its run-time error.
IniFileContents ReadIniFile(const std::filesystem::path &file);
