/*
 * Asks for a file to save through Qt's own non-native file dialog in save mode and returns the
 * path with the index of the chosen filter, or nullopt on cancel. An installed responder replaces
 * the dialog: each call is recorded and answered by it. Responder and record share one static,
 * which the setter clears and the scoped installer swaps and restores.
 */
#include "platform/ui/SaveDialog.h"

#include "platform/ui/ModalWindow.h"

#include <QFileDialog>
#include <QStringList>

#include <filesystem>
#include <utility>

namespace ui
{

namespace
{

struct SaveDialogState {
    SaveDialogResponder responder;
    std::vector<SaveDialogCall> calls;
};

SaveDialogState &state()
{
    static SaveDialogState s;
    return s;
}

// For example, {"Excel", "*.xls"} becomes "Excel (*.xls)", the form from which QFileDialog takes
// the pattern. The same text is later matched to recover the index.
QString FilterText(const SaveFilter &f)
{
    return QString::fromStdString(f.label + " (" + f.pattern + ")");
}

} // namespace

std::optional<SaveDialogAnswer> ChooseSaveFile(QWidget *owner, const SaveDialogCall &call)
{
    if (auto &s = state(); s.responder) {
        s.calls.push_back(call);
        SaveDialogResponder responder = s.responder;
        return responder(call);
    }
    if (AnsweredUnseen(call.title))
        return std::nullopt;
    QFileDialog dialog(owner, QString::fromStdString(call.title));
    dialog.setObjectName("SaveDialog");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Overwrite confirmation is turned off, so choosing an existing file returns it without
    // asking.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
    QStringList filters;
    for (const SaveFilter &f : call.filters)
        filters << FilterText(f);
    dialog.setNameFilters(filters);
    // An out-of-range index is ignored, leaving the dialog's own initial filter.
    if (call.filter >= 0 && call.filter < filters.size())
        dialog.selectNameFilter(filters[call.filter]);
    if (!call.defaultExtension.empty())
        dialog.setDefaultSuffix(QString::fromStdString(call.defaultExtension));
    if (!call.startPath.empty()) {
        // The error_code overload turns a missing or unreadable path into false instead of
        // throwing, so such a path is preselected as a file name.
        std::error_code ec;
        if (std::filesystem::is_directory(call.startPath, ec))
            dialog.setDirectory(QString::fromStdString(call.startPath));
        else
            dialog.selectFile(QString::fromStdString(call.startPath));
    }
    // An accepted dialog with no selected file is treated as a cancel.
    if (ShowModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    SaveDialogAnswer answer;
    answer.path = dialog.selectedFiles().front().toStdString();
    // indexOf gives -1 when the selected filter text is not in the list, for instance with no
    // filters at all, and max turns that into 0.
    answer.filter = std::max(0, static_cast<int>(filters.indexOf(dialog.selectedNameFilter())));
    return answer;
}

void SetSaveDialogResponder(SaveDialogResponder responder)
{
    state().responder = std::move(responder);
    state().calls.clear();
}

const std::vector<SaveDialogCall> &SaveDialogCalls()
{
    return state().calls;
}

ScopedSaveDialogResponder::ScopedSaveDialogResponder(SaveDialogResponder responder)
    : previous_(std::move(state().responder))
{
    SetSaveDialogResponder(std::move(responder));
}

ScopedSaveDialogResponder::~ScopedSaveDialogResponder()
{
    state().responder = std::move(previous_);
}

} // namespace ui
