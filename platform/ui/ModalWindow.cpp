/*
 * Shows dialogs modally in one of two ways. Without a responder the dialog runs exec inside
 * RunEventLoop. With a responder it is shown, handed to the responder, hidden, and its stored
 * result returned. The responder and the record pointer are function-local statics that
 * ScopedModalResponder swaps out and later puts back, so scopes nest.
 */
#include "platform/ui/ModalWindow.h"

#include "platform/ui/Headless.h"
#include "platform/ui/ui.h"

#include <QDialog>

namespace ui
{

namespace
{

ModalResponder &responder()
{
    static ModalResponder r;
    return r;
}

std::vector<std::string> *&record()
{
    static std::vector<std::string> *r = nullptr;
    return r;
}

} // namespace

bool AnsweredUnseen(const std::string &title)
{
    if (responder() && CanMakeWindows())
        return false;
    return detail::nobodyToAnswer("a modal window was shown with nobody to answer it",
                                  title + ": cancelled, nobody can answer it");
}

int ShowModal(QDialog &window)
{
    if (AnsweredUnseen(window.windowTitle().toStdString()))
        return QDialog::Rejected;
    if (!responder())
        return RunEventLoop([&window] { return window.exec(); });
    if (record())
        record()->push_back(window.objectName().toStdString());
    // Preset to Rejected, so a responder that returns without closing the window yields Rejected.
    window.setResult(QDialog::Rejected);
    window.show();
    // The responder may end the program (ProgramEnded in tests); the window is hidden either way.
    struct HideOnExit {
        QDialog &w;
        // Runs even if the responder throws, so the window never stays shown.
        ~HideOnExit() { w.hide(); }
    } hideOnExit{window};
    responder()(window);
    return window.result();
}

ScopedModalResponder::ScopedModalResponder(ModalResponder r)
    : previous_(std::move(responder())), previousRecord_(record())
{
    responder() = std::move(r);
    record() = &shown_;
}

ScopedModalResponder::~ScopedModalResponder()
{
    responder() = std::move(previous_);
    record() = previousRecord_;
}

const std::vector<std::string> &ScopedModalResponder::Shown() const
{
    return shown_;
}

} // namespace ui
