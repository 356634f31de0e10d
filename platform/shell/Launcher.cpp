#include "platform/shell/shell.h"

#include "platform/RunTimeError.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"

namespace shell
{

namespace
{

// The escapes of a string value: a backslash and the control characters that would end or
// break the line.
std::string EscapeValue(const std::string &value)
{
    std::string out;
    for (char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            out += c;
        }
    }
    return out;
}

std::string ExecLine(const Launcher &launcher)
{
    std::string exec = QuoteExecArgument(launcher.program.string());
    if (!launcher.argument.empty())
        exec += " " + QuoteExecArgument(launcher.argument);
    return EscapeValue(exec);
}

} // namespace

std::string QuoteExecArgument(const std::string &argument)
{
    // Inside double quotes these four keep their meaning only with a backslash before them;
    // "%" starts a field code and is written doubled.
    std::string out = "\"";
    for (char c : argument) {
        if (c == '"' || c == '`' || c == '$' || c == '\\')
            out += '\\';
        if (c == '%')
            out += '%';
        out += c;
    }
    return out + "\"";
}

std::string LauncherText(const Launcher &launcher)
{
    std::string out = "[Desktop Entry]\n"
                      "Type=Application\n"
                      "Name=" +
                      EscapeValue(launcher.name) + "\n";
    if (!launcher.comment.empty())
        out += "Comment=" + EscapeValue(launcher.comment) + "\n";
    out += "Exec=" + ExecLine(launcher) + "\n";
    out += "Path=" + EscapeValue(launcher.workingDir.string()) + "\n";
    if (!launcher.icon.empty())
        out += "Icon=" + EscapeValue(launcher.icon.string()) + "\n";
    out += "Terminal=false\n";
    return out;
}

void WriteLauncher(const std::filesystem::path &file, const Launcher &launcher)
{
    files::replaceFile(file, LauncherText(launcher));
    // Desktops start only launchers that are executable.
    std::error_code ec;
    std::filesystem::permissions(files::resolve(file),
                                 std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec |
                                     std::filesystem::perms::others_exec,
                                 std::filesystem::perm_options::add, ec);
    if (ec)
        throw RunTimeError(70, text::vbErrorMessage(70) + " (" + file.string() + ")");
}

} // namespace shell
