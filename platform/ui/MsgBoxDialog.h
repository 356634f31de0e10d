// The real message box behind MsgBox, built apart from showing it so that its buttons can be
// checked without anyone having to answer it. Internal to the layer.
#pragma once

#include "platform/ui/ui.h"

#include <QMessageBox>

#include <memory>
#include <utility>
#include <vector>

namespace ui::detail
{

struct MsgBoxDialog {
    std::unique_ptr<QMessageBox> box;
    // The buttons left to right with the answer each gives.
    std::vector<std::pair<QAbstractButton *, int>> answers;

    // The answer after the box was closed: the button clicked, or, when it was closed otherwise,
    // the single button of a one-button box or else Cancel.
    int answer() const;
};

MsgBoxDialog makeMsgBoxDialog(const MsgBoxCall &call, QWidget *parent);

} // namespace ui::detail
