/*
 * Answers a folder request from the installed responder, recording the call first, or otherwise
 * shows Qt's folder dialog through RunEventLoop. The responder and the record live in one
 * function-local state. The scoped responder saves the responder it replaces and puts it back on
 * destruction, so scopes can nest. The record is cleared when a responder is installed and kept
 * when the previous one is restored.
 */
#include "platform/ui/FolderDialog.h"

#include "platform/ui/Headless.h"
#include "platform/ui/ui.h"

#include <QFileDialog>
#include <QList>
#include <QUrl>

#include <filesystem>
#include <utility>

namespace ui
{

namespace
{

struct FolderDialogState {
    FolderDialogResponder responder;
    std::vector<FolderDialogCall> calls;
};

FolderDialogState &state()
{
    static FolderDialogState s;
    return s;
}

} // namespace

std::optional<std::string> ChooseFolder(QWidget *owner, const FolderDialogCall &call)
{
    auto &s = state();
    if (s.responder) {
        s.calls.push_back(call);
        // Called through a copy, so installing another responder during the call leaves the
        // running one intact.
        FolderDialogResponder responder = s.responder;
        return responder(call);
    }
    if (detail::nobodyToAnswer("ChooseFolder called with no test responder installed; title: " + call.title,
                               call.title + ": cancelled, nobody can answer it"))
        return std::nullopt;
    QFileDialog dialog(owner, QString::fromStdString(call.title));
    dialog.setFileMode(QFileDialog::Directory);
    // Qt's own dialog: only it shows the places of the drive table in its side list.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    std::error_code ec;
    // The error_code overload does not throw; a missing or unreadable path leaves the dialog at
    // its default folder.
    if (!call.startFolder.empty() && std::filesystem::is_directory(call.startFolder, ec))
        dialog.setDirectory(QString::fromStdString(call.startFolder));
    QList<QUrl> urls;
    for (const auto &place : call.places)
        urls.push_back(QUrl::fromLocalFile(QString::fromStdString(place.path)));
    // Without places, the side list is left as Qt sets it.
    if (!urls.isEmpty())
        dialog.setSidebarUrls(urls);
    // A dialog accepted with nothing selected counts as cancelled.
    if (RunEventLoop([&dialog] { return dialog.exec(); }) != QDialog::Accepted ||
        dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().front().toStdString();
}

void SetFolderDialogResponder(FolderDialogResponder responder)
{
    state().responder = std::move(responder);
    state().calls.clear();
}

const std::vector<FolderDialogCall> &FolderDialogCalls()
{
    return state().calls;
}

ScopedFolderDialogResponder::ScopedFolderDialogResponder(FolderDialogResponder responder)
    : previous_(state().responder)
{
    SetFolderDialogResponder(std::move(responder));
}

ScopedFolderDialogResponder::~ScopedFolderDialogResponder()
{
    // Restores without clearing the record, so a test can still read its calls after the scope
    // ends.
    state().responder = std::move(previous_);
}

} // namespace ui
