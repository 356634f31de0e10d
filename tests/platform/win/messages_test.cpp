/*
 * Checks the message layer: a receiver gets a handle, SendMessage calls its OnMessage at once and
 * returns the result, and PostMessage queues until PumpMessages. A released handle drops queued
 * messages and refuses later ones, while a widget's handle lasts until the widget is deleted.
 */
#include "platform/win/winqt.h"

#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace
{

// Logs each message and answers message plus one, so a returned value shows which message was
// handled; for the progress message it copies wParam into the record's stop slot.
struct Recorder final : win::MessageReceiver {
    std::vector<UINT> seen;
    win::LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        seen.push_back(message);
        if (message == win::WM_SHELTRA_PROGRESS) {
            // The progress record: count, total, stop; the receiver asks for a stop.
            auto *record = reinterpret_cast<std::int32_t *>(lParam);
            record[2] = static_cast<std::int32_t>(wParam);
        }
        return static_cast<win::LRESULT>(message) + 1;
    }
};

TEST(MessageReceivers, SentMessagesAnswerAtOncePostedOnesWaitForThePump)
{
    Recorder recorder;
    const win::HWND handle = win::HandleOfReceiver(&recorder);
    std::int32_t record[3] = {1, 5, 0};
    // The progress message is 0x410, as the log checked below shows, so the answer is 0x411, and
    // wParam 1 sets record[2].
    EXPECT_EQ(win::SendMessage(handle, win::WM_SHELTRA_PROGRESS, 1, reinterpret_cast<LPARAM>(record)), 0x411);
    EXPECT_EQ(record[2], 1);

    EXPECT_TRUE(win::PostMessage(handle, 7025, 0, 0));
    EXPECT_EQ(recorder.seen.size(), 1u);
    win::PumpMessages();
    EXPECT_EQ(recorder.seen, (std::vector<UINT>{0x410, 7025}));

    // Posted before the handle went: nothing arrives, and the handle is never given again.
    EXPECT_TRUE(win::PostMessage(handle, 1, 0, 0));
    // Message 1 is still queued here, yet the pump that follows delivers nothing.
    win::ReleaseHandle(handle);
    win::PumpMessages();
    EXPECT_EQ(recorder.seen.size(), 2u);
    EXPECT_EQ(win::SendMessage(handle, 1, 0, 0), 0);
    EXPECT_FALSE(win::PostMessage(handle, 1, 0, 0));
    EXPECT_NE(win::HandleOfReceiver(&recorder), handle);
}

TEST(MessageReceivers, AWidgetKeepsItsHandleUntilItIsDestroyed)
{
    auto *widget = new QWidget;
    Recorder recorder;
    const win::HWND handle = win::HandleOfWidget(widget, &recorder);
    EXPECT_EQ(win::HandleOfWidget(widget), handle);
    EXPECT_EQ(win::WidgetOfHandle(handle), widget);
    // Recorder answers 3 plus one, which is 4.
    EXPECT_EQ(win::SendMessage(handle, 3, 0, 0), 4);
    // Deleting the widget ends its handle, so the Send below answers 0.
    delete widget;
    EXPECT_FALSE(win::IsHandle(handle));
    EXPECT_EQ(win::WidgetOfHandle(handle), nullptr);
    EXPECT_EQ(win::SendMessage(handle, 3, 0, 0), 0);
}

} // namespace
