// The date box of the windows: a date typed as "yyyy/mm/dd" into a masked field, with a flag
// that tells whether what was typed is a valid date. Date boxes that form a control array are a
// vector of boxes, each created with its index; the index comes with every event.
#pragma once

#include "platform/ui/VbKeys.h"

#include <QLineEdit>

#include <functional>
#include <string>

namespace ui
{

class DateBox : public QLineEdit
{
  public:
    explicit DateBox(int index = 0, QWidget *parent = nullptr);

    int Index() const;

    // The date being edited as "yyyy/mm/dd" when it is valid, else what was typed ("" when
    // nothing was). Setting takes a date's text ("yyyy/mm/dd", also with one-digit month or
    // day, or "yyyymmdd") and shows it as "yyyy/mm/dd"; any other text is shown as far as the
    // field takes it and leaves the box invalid.
    std::string Value() const;
    void SetValue(const std::string &date);

    // True when what the box holds is not a valid date (an incomplete or empty entry, or a day
    // that does not exist such as 2003/02/30).
    bool InvalidEntry() const;

    // Raised before the key takes effect (see KeyDownHandler), with the box's index.
    std::function<void(int index, int &keyCode, int &shift)> onKeyDown;
    // When an edit ends because the focus leaves the box (not when only the window loses
    // activation): first onValidate, whose handler may set `cancel` to keep the focus in the
    // box, then, unless cancelled, onLostFocus.
    std::function<void(int index, bool &cancel)> onValidate;
    std::function<void(int index)> onLostFocus;

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

  private:
    int index_;
};

} // namespace ui
