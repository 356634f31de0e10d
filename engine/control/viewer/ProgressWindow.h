// The control's progress window while it prints or saves: registered as the window progress is
// reported to, it takes the progress message (0x410, or 7026), shows count and total in a
// progress box of platform/ui and answers with its stop button's state in the record's stop field.
#pragma once

#include "platform/win/winqt.h"

#include <QPointer>

#include <string>

namespace ui
{
class ProgressBox;
}

namespace sheltra
{

class ProgressWindow final : private win::MessageReceiver
{
  public:
    // The message a progress window also answers to (the Excel bridge's).
    static constexpr UINT kBridgeProgressMessage = 7026;

    ProgressWindow() = default;
    ~ProgressWindow();
    ProgressWindow(const ProgressWindow &) = delete;
    ProgressWindow &operator=(const ProgressWindow &) = delete;

    // Makes the modeless dialog under the window `parent` (0: none) titled `caption` (UTF-8);
    // answers its window handle, which progress messages are sent to.
    win::HWND Create(const std::string &caption, win::HWND parent);
    void Show();
    void Destroy();
    // True once the dialog was made and has since gone without Destroy (its owner window closed
    // under it): the work it watched is to stop.
    bool Gone() const;
    bool StopRequested() const { return stop_ != 0; }

  private:
    win::LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override;

    QPointer<ui::ProgressBox> dialog_;
    bool made_ = false;
    win::HWND handle_ = 0;
    int stop_ = 0;
};

} // namespace sheltra
