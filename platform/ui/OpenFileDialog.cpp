/*
 * Asks for an existing file to open, either through a test responder that records each call or
 * through Qt's non-native QFileDialog run inside RunEventLoop. With neither available,
 * nobodyToAnswer decides whether the call is answered as cancelled. The filter pattern is made
 * case-insensitive by CaseFreePattern, and the dialog starts in the folder of startFile when that
 * folder exists.
 */
#include "platform/ui/OpenFileDialog.h"

#include "platform/ui/Headless.h"
#include "platform/ui/ui.h"

#include <QFileDialog>

#include <cctype>
#include <filesystem>
#include <utility>

namespace ui
{

namespace
{

struct OpenFileDialogState {
    OpenFileDialogResponder responder;
    std::vector<OpenFileDialogCall> calls;
};

OpenFileDialogState &state()
{
    static OpenFileDialogState s;
    return s;
}

} // namespace

// Puts each ASCII letter in a two-case bracket, for example "*.xls" becomes "*.[xX][lL][sS]";
// every other byte is copied unchanged.
std::string CaseFreePattern(const std::string &pattern)
{
    std::string out;
    for (char ch : pattern) {
        const auto c = static_cast<unsigned char>(ch);
        // The c < 0x80 check keeps locale-dependent isalpha from bracketing single bytes of
        // multibyte UTF-8 names.
        if (std::isalpha(c) && c < 0x80) {
            out += '[';
            out += static_cast<char>(std::tolower(c));
            out += static_cast<char>(std::toupper(c));
            out += ']';
        } else {
            out += ch;
        }
    }
    return out;
}

std::optional<std::string> ChooseOpenFile(QWidget *owner, const OpenFileDialogCall &call)
{
    auto &s = state();
    if (s.responder) {
        s.calls.push_back(call);
        // A copy, so the responder may replace itself while it runs.
        OpenFileDialogResponder responder = s.responder;
        return responder(call);
    }
    if (detail::nobodyToAnswer("ChooseOpenFile called with no test responder installed; title: " + call.title,
                               call.title + ": cancelled, nobody can answer it"))
        return std::nullopt;
    QFileDialog dialog(owner, QString::fromStdString(call.title));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setNameFilter(
        QString::fromStdString(call.filterName + " (" + CaseFreePattern(call.pattern) + ")"));
    dialog.setDefaultSuffix(QString::fromStdString(call.defaultExtension));
    if (!call.startFile.empty()) {
        const std::filesystem::path start(call.startFile);
        std::error_code ec;
        // The folder is used only when it is an existing directory; ec absorbs errors. The file
        // name is preselected either way.
        if (start.has_parent_path() && std::filesystem::is_directory(start.parent_path(), ec))
            dialog.setDirectory(QString::fromStdString(start.parent_path().string()));
        dialog.selectFile(QString::fromStdString(start.filename().string()));
    }
    // Cancelling, or accepting with nothing selected, gives nullopt; in ExistingFile mode only the
    // first selected file is taken.
    if (RunEventLoop([&dialog] { return dialog.exec(); }) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void SetOpenFileDialogResponder(OpenFileDialogResponder responder)
{
    state().responder = std::move(responder);
    state().calls.clear();
}

const std::vector<OpenFileDialogCall> &OpenFileDialogCalls()
{
    return state().calls;
}

ScopedOpenFileDialogResponder::ScopedOpenFileDialogResponder(OpenFileDialogResponder responder)
    : previous_(state().responder)
{
    SetOpenFileDialogResponder(std::move(responder));
}

ScopedOpenFileDialogResponder::~ScopedOpenFileDialogResponder()
{
    SetOpenFileDialogResponder(std::move(previous_));
}

} // namespace ui
