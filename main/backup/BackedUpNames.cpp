/*
 * Loads, checks, extends and saves the set of (sno, kno, name) entries kept as tab-separated lines
 * in a file in the application folder, and uses it to decide whether a folder found by number may
 * be replaced. Read returns an empty record when the file is missing or reading throws. Add marks
 * the record changed, and Write rewrites the whole file only then. ReplaceByNumber::May asks the
 * user only when no earlier rule allows the replacement, and it remembers the answer for
 * constructors.
 */
#include "main/backup/BackedUpNames.h"

#include "main/core/common.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/ui/ui.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <string_view>

namespace
{

// Beside the photo database, whose constructors it is about. One line per name: sno, kno and
// the name, separated by tabs; the names are folder names, which hold no tab or line break.
std::filesystem::path backedUpNamesPath()
{
    return std::filesystem::path(common.AppDir) / ".backup-names";
}

} // namespace

BackedUpNames BackedUpNames::Read()
{
    BackedUpNames record;
    std::string bytes;
    try {
        if (!files::fileExists(backedUpNamesPath()))
            return record;
        bytes = files::readFile(backedUpNamesPath());
    } catch (const RunTimeError &) {
        return record;
    }
    // A line that does not read as its three fields is passed over.
    const auto number = [](std::string_view digits, long &value) {
        const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // The whole field must parse. "12x" fails because end stops at the x, and an empty field
        // fails with an error.
        return error == std::errc() && end == digits.data() + digits.size();
    };
    std::string_view rest = bytes;
    while (!rest.empty()) {
        const std::string_view line = rest.substr(0, rest.find('\n'));
        // The min keeps a last line with no trailing newline from reading past the end. For
        // "5\t0\tA", find gives npos, so line is all of rest and size + 1 would be one too many.
        rest.remove_prefix(std::min(rest.size(), line.size() + 1));
        const auto first = line.find('\t');
        // For "3\t7\tName", first is 1 and second is 3, giving sno 3, kno 7 and name "Name". A
        // line with fewer than two tabs is skipped.
        const auto second = first == std::string_view::npos ? first : line.find('\t', first + 1);
        long sno = 0, kno = 0;
        if (second == std::string_view::npos || !number(line.substr(0, first), sno) ||
            !number(line.substr(first + 1, second - first - 1), kno))
            continue;
        record.names_.emplace(sno, kno, std::string(line.substr(second + 1)));
    }
    return record;
}

bool BackedUpNames::Holds(long sno, long kno, const std::string &name) const
{
    return names_.count({sno, kno, name}) != 0;
}

void BackedUpNames::Add(long sno, long kno, const std::string &name)
{
    // Empty names and names with control characters are never stored, so no tab or line break can
    // split a line on the next Read.
    if (name.empty() || files::hasControlCharacter(name) || Holds(sno, kno, name))
        return;
    names_.emplace(sno, kno, name);
    added_ = true;
}

void BackedUpNames::Write() const
{
    // With nothing added, the file is left alone, even when Read found it unreadable.
    if (!added_)
        return;
    std::string bytes;
    for (const auto &[sno, kno, name] : names_)
        bytes += std::to_string(sno) + "\t" + std::to_string(kno) + "\t" + name + "\n";
    try {
        files::replaceFile(backedUpNamesPath(), bytes);
    } catch (const RunTimeError &) {
    }
}

bool ReplaceByNumber::May(long sno, long kno, const std::string &backupName, const std::string &computerName,
                          const BackupWriter &writer)
{
    using Who = BackupWriter::Who;
    // This installation's folder, a work of a constructor already agreed in this pass, or an
    // unrecorded folder whose names match or were recorded here needs no question.
    if (writer.who == Who::This || (kno != 0 && agreed_.count(sno)) ||
        (writer.who == Who::Unrecorded && (backupName == computerName || names_.Holds(sno, kno, backupName))))
        return true;
    const bool backup = side_ == Side::Backup;
    std::string question = backup ? "バックアップ先の「" + backupName + "」を「" + computerName +
                                        "」のバックアップで置き換えます。よろしいですか？"
                                  : "本体の「" + computerName + "」を「" + backupName +
                                        "」のバックアップで置き換えます。よろしいですか？";
    if (writer.who == Who::Other) {
        const std::string folder = writer.folder.empty() ? "" : "フォルダ「" + writer.folder + "」";
        const std::string where = writer.computer.empty() ? folder
                                                          : "コンピューター「" + writer.computer + "」" +
                                                                (folder.empty() ? "" : "の" + folder);
        question += std::string("\n") + (backup ? "バックアップ先の「" : "バックアップの「") + backupName +
                    "」は、別のKesmar" + (where.empty() ? "" : "（" + where + "）") + "が書いたものです。";
    }
    const bool yes = ui::MsgBox(question, ui::vbYesNo | ui::vbExclamation | ui::vbDefaultButton2,
                                backup ? "データのバックアップ" : "データの読込") == ui::vbYes;
    // Only a constructor's answer is remembered, so a work's question is asked again each time.
    if (kno == 0)
        (yes ? agreed_ : kept_).insert(sno);
    return yes;
}

std::string ReplaceByNumber::KeptReason(const std::string &backupName, const std::string &computerName) const
{
    return side_ == Side::Backup ? "バックアップ先の「" + backupName + "」を置き換えませんでした"
                                 : "本体の「" + computerName + "」を置き換えませんでした";
}
