#include "engine/control/viewer/ProgressWindow.h"

#include "platform/ui/ProgressBox.h"
#include "platform/ui/ui.h"

namespace sheltra
{

namespace
{

// The progress record of the message: pages done (from 1), pages in all, and the stop field the
// box fills.
struct ProgressRecord {
    LONG count, total, stop;
};

} // namespace

ProgressWindow::~ProgressWindow()
{
    Destroy();
}

win::HWND ProgressWindow::Create(const std::string &caption, win::HWND parent)
{
    Destroy();
    stop_ = 0;
    // Where no window can be made there is none, and a box nobody can see has a stop button
    // nobody can press: without one the work reports to the host's procedure or event.
    if (!ui::CanMakeWindows() || ui::NobodyToAnswer())
        return 0;
    dialog_ = new ui::ProgressBox(caption, win::WidgetOfHandle(parent));
    dialog_->setAttribute(Qt::WA_DeleteOnClose, false);
    handle_ = win::HandleOfWidget(dialog_, this);
    made_ = true;
    return handle_;
}

void ProgressWindow::Show()
{
    if (dialog_)
        dialog_->show();
}

void ProgressWindow::Destroy()
{
    made_ = false;
    handle_ = 0;
    delete dialog_.data();
}

bool ProgressWindow::Gone() const
{
    return made_ && !dialog_;
}

win::LRESULT ProgressWindow::OnMessage(UINT message, WPARAM, LPARAM lParam)
{
    if ((message != win::WM_SHELTRA_PROGRESS && message != kBridgeProgressMessage) || !dialog_ || !lParam)
        return 0;
    auto *record = reinterpret_cast<ProgressRecord *>(lParam);
    dialog_->ShowProgress(record->count, record->total);
    // The stop button, Escape or the close box.
    if (dialog_ && dialog_->StopPressed())
        stop_ = 1;
    record->stop = stop_;
    return 1;
}

} // namespace sheltra
