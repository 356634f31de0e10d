/*
 * Turns IniSettings into the settings file's lines in IniKeys order, checks that every line fits
 * before handing them all to files::writeLines, and reads a file back into UTF-8 lines for
 * IniLineValue to take apart. ReadIniFile caps the whole file at MaxIniFileBytes and each line at
 * MaxIniLineBytes. At the first line over the cap it stops and records that line in tooLong,
 * keeping only the lines before it.
 */
#include "main/core/IniFile.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

std::vector<std::string> IniFileLines(const IniSettings &s)
{
    // Paired with IniKeys by index, so this order must match IniKeys or values land under the
    // wrong keys.
    const std::array<const std::string *, 6> values = {&s.AppDir,  &s.DatDir,    &s.FileDir,
                                                       &s.BackDir, &s.BackPcDir, &s.NKdbH};
    std::vector<std::string> lines;
    for (std::size_t i = 0; i < IniKeys.size(); ++i)
        lines.push_back(std::string(IniKeys[i]) + "=" + *values[i]);
    // NKdbH is the last entry, so dropping the back removes exactly its line.
    if (s.NKdbH.empty())
        lines.pop_back();
    return lines;
}

bool FitsIniFile(const std::string &value)
{
    return value.find_first_of("\r\n") == std::string::npos && text::fitsCp932(value);
}

void WriteIniFile(const std::filesystem::path &folder, const IniSettings &settings)
{
    const std::vector<std::string> lines = IniFileLines(settings);
    // Every line is checked before any is written, so one bad value leaves the existing file
    // untouched.
    for (const std::string &line : lines)
        if (!FitsIniFile(line))
            throw RunTimeError(5, text::vbErrorMessage(5) + " (" + IniFileName + ": " + line + ")");
    files::writeLines(folder / IniFileName, lines);
}

std::optional<std::string> IniLineValue(const std::string &line)
{
    const std::string trimmed = text::trim(line);
    // The untrimmed line is returned, so a line of blanks keeps its blanks.
    if (trimmed.empty())
        return line;
    const auto eq = trimmed.find('=');
    if (eq == std::string::npos)
        return std::nullopt;
    return trimmed.substr(eq + 1);
}

IniFileContents ReadIniFile(const std::filesystem::path &file)
{
    IniFileContents contents;
    std::string bytes;
    try {
        bytes = files::readFile(file, MaxIniFileBytes);
    } catch (const RunTimeError &e) {
        if (e.number != 7)
            throw;
        // Only error 7 is taken as the file exceeding MaxIniFileBytes: tooLong becomes 0 and no
        // lines are kept; any other error propagates.
        contents.tooLong = 0;
        return contents;
    }
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos)
            end = bytes.size();
        if (end - start > MaxIniLineBytes) {
            // Counted from 1: with two lines kept, an overlong third line gives 3.
            contents.tooLong = contents.lines.size() + 1;
            return contents;
        }
        try {
            contents.lines.push_back(text::fromCp932(std::string_view(bytes).substr(start, end - start)));
        } catch (const RunTimeError &e) {
            throw RunTimeError(e.number, e.description + " (" + file.string() + " の " +
                                             std::to_string(contents.lines.size() + 1) + " 行目)");
        }
        // CR LF is consumed as one ending, while a lone CR or LF ends one line each: "a\r\n\nb"
        // gives "a", "" and "b". A final ending adds no empty line, since the loop stops at the
        // end of the bytes.
        if (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n')
            ++end;
        start = end + 1;
    }
    return contents;
}
