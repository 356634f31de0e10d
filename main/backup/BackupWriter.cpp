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
#include <optional>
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
// Room for the lines of a thousand computers: a larger file is no identity of this program's.
constexpr std::uintmax_t kIdentityFileBytes = 64 * 1024;

// An identity, or a computer's key.
bool isHex(std::string_view text)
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

// The identity file: a line for each computer that uses the program folder (a copy of it, or
// the one folder on a shared drive), the identity of the installation on that computer and the
// computer's key, separated by a blank. A line is made once and kept, so that each computer's
// backups stay its own however often the other computers start.
struct IdentityFile {
    struct Line {
        std::string identity, computerKey;
    };
    std::vector<Line> lines;
    // An identity written before identities named their computer.
    std::optional<std::string> unkeyed;

    // The identity of the computer `key` (of its first line, should the file hold two).
    std::optional<std::string> IdentityOf(const std::string &key) const
    {
        for (const Line &line : lines)
            if (line.computerKey == key)
                return line.identity;
        return std::nullopt;
    }

    std::string Bytes() const
    {
        std::string bytes;
        for (const Line &line : lines)
            bytes += line.identity + " " + line.computerKey + "\n";
        return bytes;
    }
};

RunTimeError identityError(int number, const std::string &what, const std::filesystem::path &file)
{
    return RunTimeError(number, what + " (" + file.string() + ")");
}

// A file whose lines do not all read is damaged, never taken for one with fewer computers: a line
// dropped is a computer whose backups all look another Kesmar's from then on, and a file replaced
// is every computer's. Only the user can put it right (a copy of the program folder holds it).
RunTimeError damagedIdentity(const std::filesystem::path &file)
{
    // 321: the file's contents are not in the form the program reads (invalid file format).
    return identityError(321,
                         "識別情報のファイルが壊れています。以前の写しがあれば、このファイルをその写しで"
                         "置き換えてください。写しがなければ、このファイルを削除するとこのKesmarの識別"
                         "情報が作り直されます(これまでのバックアップは、置き換える前に確認されます)。",
                         file);
}

// The lines this program writes end in a line feed; another editor's carriage returns before it
// are no damage, and neither is an empty line. The releases before wrote one computer's identity
// on a line of its own, followed by the computer's key on the next line, or by nothing before
// identities named their computer; the program has rewritten such a file whole ever since, so
// either form is a whole file. Anything else (a cut line, a line of another length, bytes that are
// no text) leaves the file unread.
IdentityFile parseIdentityFile(std::string_view bytes, const std::filesystem::path &path)
{
    std::vector<std::string> lines;
    for (std::string &line : linesOf(bytes)) {
        if (line.ends_with('\r'))
            line.pop_back();
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    // No line at all is damage too: the program never leaves the file empty, while a file cut to
    // nothing is what a crash most often leaves of one written without care.
    if (lines.empty())
        throw damagedIdentity(path);
    IdentityFile file;
    if (lines.size() == 1 && isHex(lines[0])) {
        file.unkeyed = lines[0];
        return file;
    }
    if (lines.size() == 2 && isHex(lines[0]) && isHex(lines[1])) {
        file.lines.push_back({lines[0], lines[1]});
        return file;
    }
    for (const std::string &line : lines) {
        const std::size_t blank = line.find(' ');
        const std::string_view text(line);
        if (blank == std::string::npos || !isHex(text.substr(0, blank)) || !isHex(text.substr(blank + 1)))
            throw damagedIdentity(path);
        file.lines.push_back({line.substr(0, blank), line.substr(blank + 1)});
    }
    return file;
}

// The identity file as it is now; none there reads as an empty one. One that is there but
// cannot be read, or is damaged, throws, naming what happened, which is not always what the file layer's
// number says: a file the identity is read from is larger than an identity, not larger than
// memory, and a permission refused to a read is no failure to write.
IdentityFile readIdentityFile(const std::filesystem::path &path)
{
    if (!files::entryExists(path))
        return {};
    std::optional<std::string> bytes;
    try {
        bytes = files::readFileAtMost(path, kIdentityFileBytes);
    } catch (const RunTimeError &e) {
        if (files::folderExists(path))
            throw identityError(75, "ファイルの場所にフォルダがあります。", path);
        if (e.number == 70)
            throw identityError(70, "ファイルを読み取る権限がありません。", path);
        throw;
    }
    // 321: the file's contents are not in the form the program reads (invalid file format).
    if (!bytes)
        throw identityError(321, "識別情報としては大きすぎるファイルです。", path);
    return parseIdentityFile(*bytes, path);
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
    const std::filesystem::path path = identityPath();
    // The identity this computer's line gets, the same at each try.
    std::string made;
    // Each try reads the file afresh: another computer that uses the folder may have added its
    // line since, which a file read before would drop. The programs of one computer take turns
    // under the installation's lock; a computer whose line another computer's write replaced
    // finds it gone when it reads again, and adds it again.
    constexpr int kWrites = 3;
    for (int written = 0;; ++written) {
        IdentityFile file = readIdentityFile(path);
        if (const std::optional<std::string> identity = file.IdentityOf(self.computerKey)) {
            self.identity = *identity;
            return self;
        }
        if (written == kWrites)
            throw identityError(75, "このコンピューターの識別情報を書き込んでも、ファイルに残りません。",
                                path);
        // An identity written before identities named their computer is taken for this
        // computer's: the backups it recorded tell their computer by its name, which WriterOf
        // compares.
        if (made.empty())
            made = file.unkeyed ? *file.unkeyed : files::systemRandomHex(kIdentityBytes);
        file.lines.push_back({made, self.computerKey});
        const std::string bytes = file.Bytes();
        if (bytes.size() > kIdentityFileBytes)
            throw identityError(
                321,
                "このコンピューターの識別情報を書き足すと、識別情報としては大きすぎるファイルになります。",
                path);
        files::replaceFile(path, bytes);
    }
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
