// Names and file dates shared by every window.
#include "main/core/common.h"

#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"

#include <cstdio>

namespace
{

// Paths of this program join with "/", those typed or stored by the user may hold "\".
bool IsSeparator(char c)
{
    return c == '\\' || c == '/';
}

} // namespace

void FILE_NAME(std::string &path)
{
    const std::string trimmed = text::trim(path);
    // Position 1 is never taken as the separator: a path whose only separator is its first
    // character has no usable name part.
    for (std::size_t i = trimmed.size(); i >= 2; --i) {
        if (IsSeparator(trimmed[i - 1])) {
            path = trimmed.substr(i);
            return;
        }
    }
    ui::MsgBox("エラー");
}

void NAME_CHAR_FIX(std::string &name)
{
    std::string fixed = text::trim(name);
    for (char &c : fixed) {
        switch (c) {
        case '\\':
        case '?':
        case ',':
        case '!':
        case ';':
        case ':':
        case '>':
        case '<':
        case '*':
        case '|':
        case '/':
            c = '%';
            break;
        default:
            break;
        }
    }
    name = fixed;
}

void FILE_DATE(const std::string &path, std::string &date)
{
    date = text::formatSlashed(files::lastWriteTime(path).date);
}

void FSO_FILE_NAME(const std::string &path, std::string &name)
{
    name = files::storedName(path);
}

void FILE_TIME_SET(const std::string &path, const std::string &date)
{
    const text::Date day = text::cDate(date).date; // 13 (type mismatch) goes to the caller
    if (!files::fileExists(path))
        return;
    try {
        // The day is set through a handle opened for writing, which a read-only file refuses,
        // although its owner could change its times: it keeps its date.
        if (files::isReadOnly(path))
            return;
        files::setLastWriteDay(path, day);
    } catch (const RunTimeError &err) {
        // A file that cannot be opened for writing is left alone without a word, as before;
        // any other refusal is reported with its code.
        if (err.number == 53 || err.number == 70 || err.number == 75 || err.number == 76)
            return;
        char code[16];
        std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(err.number));
        ui::MsgBox(std::string("APIエラーコード = ") + code + "\r\n");
    }
}
