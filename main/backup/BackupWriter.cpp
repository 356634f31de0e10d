#include "main/backup/BackupWriter.h"

#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/SystemRandom.h"
#include "platform/fs/fs.h"

#include <QString>
#include <QSysInfo>

#include <algorithm>
#include <string_view>
#include <vector>

namespace
{

// Beside the photo database, whose constructors the backups hold: a copy of the whole program
// folder, moved to another place or computer, is still the same installation.
std::filesystem::path identityPath()
{
    return std::filesystem::path(common.AppDir) / ".installation";
}

constexpr std::size_t kIdentityBytes = 16;

bool isIdentity(std::string_view text)
{
    return text.size() == 2 * kIdentityBytes &&
           text.find_first_not_of("0123456789abcdef") == std::string_view::npos;
}

std::vector<std::string> linesOf(std::string_view bytes)
{
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::string_view line = bytes.substr(0, bytes.find('\n'));
        lines.emplace_back(line);
        bytes.remove_prefix(std::min(bytes.size(), line.size() + 1));
    }
    return lines;
}

// This installation's identity; empty when it has none yet or it cannot be read.
std::string readIdentity()
{
    try {
        if (!files::fileExists(identityPath()))
            return {};
        const std::vector<std::string> lines = linesOf(files::readFile(identityPath(), 4096));
        return !lines.empty() && isIdentity(lines[0]) ? lines[0] : std::string();
    } catch (const RunTimeError &) {
        return {};
    }
}

// A name on a line of its own: one that would break the line is left out.
std::string oneLine(const std::string &text)
{
    return files::hasControlCharacter(text) ? std::string() : text;
}

} // namespace

std::string ThisInstallationRecord()
{
    std::string identity = readIdentity();
    if (identity.empty()) {
        // Made once; a damaged one is made again, which costs the folders it recorded one
        // question each, never data.
        try {
            identity = files::systemRandomHex(kIdentityBytes);
            files::replaceFile(identityPath(), identity + "\n");
        } catch (const RunTimeError &) {
            return {};
        }
    }
    return identity + "\n" + oneLine(QSysInfo::machineHostName().toStdString()) + "\n" +
           oneLine(common.AppDir) + "\n";
}

BackupWriter WriterOf(const std::filesystem::path &folder)
{
    BackupWriter writer;
    const std::filesystem::path record = folder / WriterRecordName;
    std::vector<std::string> lines;
    try {
        if (!files::fileExists(record))
            return writer;
        lines = linesOf(files::readFile(record, 64 * 1024));
    } catch (const RunTimeError &) {
        writer.who = BackupWriter::Who::Other;
        return writer;
    }
    const std::string identity = readIdentity();
    if (!lines.empty() && !identity.empty() && lines[0] == identity) {
        writer.who = BackupWriter::Who::This;
        return writer;
    }
    writer.who = BackupWriter::Who::Other;
    if (lines.size() >= 3) {
        writer.computer = oneLine(lines[1]);
        writer.folder = oneLine(lines[2]);
    }
    return writer;
}
