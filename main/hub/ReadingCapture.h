// The reading (ふりがな) of a name collected while the name is typed: each piece confirmed
// through the input method adds its reading to the reading box; Backspace or Delete in the name
// takes the last character off the reading, and an emptied name empties it. The register and
// search dialogs all work this way.
#pragma once

#include "platform/ui/TextBox.h"

// Wires the name box's reading and key-down events to the reading box.
void CaptureReading(ui::TextBox &nameBox, ui::TextBox &readingBox);
