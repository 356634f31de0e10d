// Window handles and window messages for the report engine, over Qt. A handle names a widget
// or a message receiver; handles are never reused, so a stale handle reaches nothing. Messages
// are sent (the receiver runs at once and its answer comes back) or posted (queued for the
// thread's event loop, dropped when the handle is gone by then).
#pragma once

#include "platform/com/ComTypes.h"

class QWidget;

namespace win
{

using HWND = HANDLE_PTR;
using LRESULT = std::intptr_t;

// The progress message: wParam the kind, lParam the address of the progress record.
constexpr UINT WM_SHELTRA_PROGRESS = 0x410;

class MessageReceiver
{
  public:
    virtual LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) = 0;

  protected:
    ~MessageReceiver() = default;
};

// A handle for a widget; it ends when the widget is destroyed. The same widget keeps its
// handle. An optional receiver gets the messages sent to the widget's handle.
HWND HandleOfWidget(QWidget *widget, MessageReceiver *receiver = nullptr);
QWidget *WidgetOfHandle(HWND handle);
// A handle for a receiver without a widget; it ends with ReleaseHandle.
HWND HandleOfReceiver(MessageReceiver *receiver);
void ReleaseHandle(HWND handle);
bool IsHandle(HWND handle);

// 0 when the handle names nothing that receives messages.
LRESULT SendMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);
bool PostMessage(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// Runs every event waiting for this thread (posted messages included) and returns; never waits. In
// a process whose application is its parent's, the application's thread runs the messages posted
// to it alone: the display's events are the parent's to read.
void PumpMessages();

// Whether the application object is the parent's: this process is a fork's child, and the
// application was made before the fork (by the engine or by the host). Its connection to the
// display is its parent's too, so nothing of this process may show a window or read the display's
// events: every window is answered unseen, as where there is no display.
bool ApplicationOfParent();

} // namespace win

namespace win
{
// Width and height of the primary screen in pixels (1024 x 768 without a screen).
void ScreenSize(int &width, int &height);
} // namespace win
