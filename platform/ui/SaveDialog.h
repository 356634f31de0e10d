// The save dialog: the user names a file to write and picks one of the offered file kinds; the
// caller learns both, since two kinds may share an extension (two workbook versions in ".xls").
// The dialog asks nothing about overwriting: callers that care ask themselves.
//
// Tests: install a responder (ScopedSaveDialogResponder); it receives every call and returns the
// answer, or nullopt for Cancel; every call is recorded (SaveDialogCalls). Without one the dialog
// is a window shown through ShowModal, and a headless run with no modal responder aborts loudly.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

struct SaveFilter {
    std::string label;   // "Excel 97-2002 ﾌｧｲﾙ"
    std::string pattern; // "*.xls"
};

struct SaveDialogCall {
    std::string title;
    std::string startPath; // a file's full path, or a folder, or empty
    std::vector<SaveFilter> filters;
    int filter = 0;               // the one chosen at first
    std::string defaultExtension; // added to a name typed without one ("xls")
};

struct SaveDialogAnswer {
    std::string path;
    int filter = 0; // index into the call's filters
};

std::optional<SaveDialogAnswer> ChooseSaveFile(QWidget *owner, const SaveDialogCall &call);

using SaveDialogResponder = std::function<std::optional<SaveDialogAnswer>(const SaveDialogCall &)>;
void SetSaveDialogResponder(SaveDialogResponder responder);
const std::vector<SaveDialogCall> &SaveDialogCalls();

class ScopedSaveDialogResponder
{
  public:
    explicit ScopedSaveDialogResponder(SaveDialogResponder responder);
    ~ScopedSaveDialogResponder();
    ScopedSaveDialogResponder(const ScopedSaveDialogResponder &) = delete;
    ScopedSaveDialogResponder &operator=(const ScopedSaveDialogResponder &) = delete;

  private:
    SaveDialogResponder previous_;
};

} // namespace ui
