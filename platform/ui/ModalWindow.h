// Showing a window modally. A window shown this way runs its own event loop until it closes;
// a test cannot wait on that, so it installs a responder that receives the window once it is
// shown (its load has run), drives it like a user, and returns; the window is then closed if
// it is still open. Without a responder on a headless platform, showing a modal window aborts
// the process loudly instead of hanging (ui::SetUnattended answers it instead).
#pragma once

#include <functional>
#include <string>
#include <vector>

class QDialog;

namespace ui
{

using ModalResponder = std::function<void(QDialog &window)>;

// Shows `window` modally and returns when it has closed; the result is the dialog's result
// code (QDialog::Accepted / Rejected).
int ShowModal(QDialog &window);

// Asked by every window of the layer before it makes its widgets: true where the window titled
// `title` is answered as cancelled (Rejected) without being made, as ShowModal answers a window
// nobody can answer, its title on stderr. A responder drives windows only where they can be made
// (ui::CanMakeWindows): a window made first and refused then would already be a widget off the
// application's thread, or one Qt aborts on where there is no widget application.
bool AnsweredUnseen(const std::string &title);

// Installs a responder for the lifetime of the object and puts back the one it replaced. Every
// window shown meanwhile is recorded by its object name (the window's name in the program,
// "frmSearch" and the like) for the test to read.
class ScopedModalResponder
{
  public:
    explicit ScopedModalResponder(ModalResponder responder);
    ~ScopedModalResponder();
    ScopedModalResponder(const ScopedModalResponder &) = delete;
    ScopedModalResponder &operator=(const ScopedModalResponder &) = delete;

    const std::vector<std::string> &Shown() const;

  private:
    ModalResponder previous_;
    std::vector<std::string> *previousRecord_;
    std::vector<std::string> shown_;
};

} // namespace ui
