#include "main/backup/BackupWriter.h"

#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/SystemRandom.h"
#include "platform/fs/ThisComputer.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

#include <QByteArray>
#include <QCryptographicHash>

#include <algorithm>
#include <string_view>
#include <vector>

namespace
{

// Beside the photo database, whose constructors the backups hold: the program folder moved to
// another place on its computer is still the same installation.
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

// A name on a line of its own: one that would break the line is left out.
std::string oneLine(const std::string &text)
{
    return files::hasControlCharacter(text) ? std::string() : text;
}

// Drawn from the machine identity through a hash of this program's own, so that what lies in
// program folders and on shared backup drives gives the identity itself to nobody.
std::string computerKeyOf(const files::Computer &computer)
{
    const std::string told =
        computer.machineId.empty() ? "name:" + computer.name : "machine-id:" + computer.machineId;
    const QByteArray digest = QCryptographicHash::hash(
        QByteArray::fromStdString("Kesmar installation\n" + told), QCryptographicHash::Sha256);
    return digest.toHex().left(2 * kIdentityBytes).toStdString();
}

} // namespace

std::string Installation::Record() const
{
    return identity + "\n" + computerName + "\n" + oneLine(common.AppDir) + "\n" + computerKey + "\n";
}

Installation ThisInstallation()
{
    const files::Computer computer = files::ThisComputer();
    Installation self;
    self.computerKey = computerKeyOf(computer);
    self.computerName = oneLine(computer.name);
    if (files::entryExists(identityPath())) {
        const std::vector<std::string> lines = linesOf(files::readFile(identityPath(), 4096));
        if (!lines.empty() && isIdentity(lines[0])) {
            if (lines.size() >= 2 && lines[1] == self.computerKey) {
                self.identity = lines[0];
                return self;
            }
            // Written before identities named their computer: the backups it recorded tell
            // their computer by its name, which WriterOf compares.
            if (lines.size() == 1)
                self.identity = lines[0];
        }
        // An identity made on another computer is a copy's. A damaged one is made again, which
        // costs the folders it recorded one question each, never data.
    }
    if (self.identity.empty())
        self.identity = files::systemRandomHex(kIdentityBytes);
    files::replaceFile(identityPath(), self.identity + "\n" + self.computerKey + "\n");
    return self;
}

std::optional<Installation> ThisInstallationOrSay(const std::string &refused)
{
    try {
        return ThisInstallation();
    } catch (const RunTimeError &e) {
        ui::MsgBox("このKesmarの識別情報を読み書きできないため、" + refused + "\n実行時エラー " +
                       std::to_string(e.number) + ": " + e.description,
                   ui::vbOKOnly | ui::vbExclamation);
        return std::nullopt;
    }
}

BackupWriter WriterOf(const std::filesystem::path &folder, const Installation &self)
{
    BackupWriter writer;
    const std::filesystem::path record = folder / WriterRecordName;
    if (!files::entryExists(record))
        return writer;
    // A record that is there says another installation may have written the folder, even when
    // it cannot be read.
    writer.who = BackupWriter::Who::Other;
    std::vector<std::string> lines;
    try {
        lines = linesOf(files::readFile(record, 64 * 1024));
    } catch (const RunTimeError &) {
        return writer;
    }
    // A record written before identities named their computer tells it by its name alone.
    const bool thisComputer = lines.size() >= 4   ? lines[3] == self.computerKey
                              : lines.size() >= 2 ? oneLine(lines[1]) == self.computerName
                                                  : false;
    if (!lines.empty() && lines[0] == self.identity && thisComputer) {
        writer.who = BackupWriter::Who::This;
        return writer;
    }
    if (lines.size() >= 3) {
        writer.computer = oneLine(lines[1]);
        writer.folder = oneLine(lines[2]);
    }
    return writer;
}
