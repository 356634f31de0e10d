// The open-file dialog: the user picks one existing file. Tests answer it in place of the dialog.
//
// Tests: install a responder (ScopedOpenFileDialogResponder); it receives every call and returns
// the file chosen, or nullopt for Cancel; every call is recorded (OpenFileDialogCalls). Without a
// responder on a headless platform the dialog aborts the process loudly, as a message box does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

struct OpenFileDialogCall {
    std::string title;
    std::string filterName; // e.g. "Excelﾌｧｲﾙ"
    std::string pattern;    // e.g. "*.XLS"; letters match either case, as Windows names do
    std::string startFile;  // the name the dialog starts with, its folder the one it opens
    std::string defaultExtension;
};

using OpenFileDialogResponder = std::function<std::optional<std::string>(const OpenFileDialogCall &)>;

// Shows a modal open-file dialog; the file chosen, or nullopt when it was cancelled.
std::optional<std::string> ChooseOpenFile(QWidget *owner, const OpenFileDialogCall &call);

// A name pattern whose letters match either case: "*.XLS" gives "*.[xX][lL][sS]".
std::string CaseFreePattern(const std::string &pattern);

void SetOpenFileDialogResponder(OpenFileDialogResponder responder);
const std::vector<OpenFileDialogCall> &OpenFileDialogCalls();

class ScopedOpenFileDialogResponder
{
  public:
    explicit ScopedOpenFileDialogResponder(OpenFileDialogResponder responder);
    ~ScopedOpenFileDialogResponder();
    ScopedOpenFileDialogResponder(const ScopedOpenFileDialogResponder &) = delete;
    ScopedOpenFileDialogResponder &operator=(const ScopedOpenFileDialogResponder &) = delete;

  private:
    OpenFileDialogResponder previous_;
};

} // namespace ui
