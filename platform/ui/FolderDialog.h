// The folder dialog: the user picks one folder. Tests answer it in place of the dialog.
//
// Tests: install a responder (ScopedFolderDialogResponder); it receives every call and returns
// the folder chosen, or nullopt for Cancel; every call is recorded (FolderDialogCalls). Without
// a responder on a headless platform the dialog aborts the process loudly, as a message box does.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

// A place offered beside the folder tree, from which every folder below it can be reached.
struct FolderPlace {
    std::string label; // what the user sees, e.g. "C:"
    std::string path;
};

struct FolderDialogCall {
    std::string title;
    std::string startFolder;
    std::vector<FolderPlace> places;
};

using FolderDialogResponder = std::function<std::optional<std::string>(const FolderDialogCall &)>;

// Shows a modal folder dialog titled `title`, opened at `startFolder` (when it exists) with
// `places` in its side list. Returns the folder chosen, nullopt when the dialog was cancelled.
std::optional<std::string> ChooseFolder(QWidget *owner, const FolderDialogCall &call);

void SetFolderDialogResponder(FolderDialogResponder responder);
const std::vector<FolderDialogCall> &FolderDialogCalls();

class ScopedFolderDialogResponder
{
  public:
    explicit ScopedFolderDialogResponder(FolderDialogResponder responder);
    ~ScopedFolderDialogResponder();
    ScopedFolderDialogResponder(const ScopedFolderDialogResponder &) = delete;
    ScopedFolderDialogResponder &operator=(const ScopedFolderDialogResponder &) = delete;

  private:
    FolderDialogResponder previous_;
};

} // namespace ui
