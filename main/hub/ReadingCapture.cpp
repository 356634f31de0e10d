/*
 * Wires a name box to its reading box through two handlers that capture both boxes by reference,
 * so both must outlive the name box's events.
 */
#include "main/hub/ReadingCapture.h"

#include "main/core/common.h"

#include "platform/text/text.h"

void CaptureReading(ui::TextBox &nameBox, ui::TextBox &readingBox)
{
    nameBox.onReadingString = [&readingBox](std::string &reading) {
        RunEventHandler([&] { readingBox.SetText(readingBox.Text() + reading); });
    };
    nameBox.onKeyDown = [&nameBox, &readingBox](int &keyCode, int &shift) {
        RunEventHandler([&] {
            // Turned back on at every key press, before either early return.
            nameBox.SetReadingOption(true);
            if (text::trim(nameBox.Text()).empty()) {
                readingBox.SetText("");
                return;
            }
            const std::string reading = text::trim(readingBox.Text());
            // For example, a reading "かとう" becomes "かと".
            if ((keyCode == ui::vbKeyBack || keyCode == ui::vbKeyDelete) && shift == 0 && !reading.empty())
                readingBox.SetText(text::left(readingBox.Text(), long(text::len(reading)) - 1));
        });
    };
}
