/*
 * Wraps a masked QLineEdit whose text passes through parseDate. Reading and setting turn a valid
 * date in either accepted form into "yyyy/MM/dd", while InvalidEntry also demands the full
 * two-digit form. Key presses go through raiseKeyDown with the box's index added. Leaving the box
 * runs validation and then the lost-focus handler, or takes the focus back afterwards when
 * validation cancels.
 */
#include "platform/ui/DateBox.h"

#include <QDate>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QRegularExpression>
#include <QTimer>

namespace ui
{

namespace
{

// A valid date in one of the accepted forms, else an invalid QDate.
QDate parseDate(const QString &text)
{
    // Month and day may have one or two digits, e.g. "2003/2/5"; QDate then rejects impossible
    // days such as 2003/02/30.
    static const QRegularExpression slashed(QStringLiteral("^(\\d{4})/(\\d{1,2})/(\\d{1,2})$"));
    static const QRegularExpression compact(QStringLiteral("^(\\d{4})(\\d{2})(\\d{2})$"));
    QRegularExpressionMatch m = slashed.match(text);
    if (!m.hasMatch())
        m = compact.match(text);
    if (!m.hasMatch())
        return {};
    const int year = m.captured(1).toInt();
    if (year < 100) // the earliest year the original's dates knew
        return {};
    return QDate(year, m.captured(2).toInt(), m.captured(3).toInt());
}

} // namespace

DateBox::DateBox(int index, QWidget *parent) : QLineEdit(parent), index_(index)
{
    // Each 9 is a required digit and blanks show as '_'; text() leaves the blanks out but keeps
    // the separators.
    setInputMask(QStringLiteral("9999/99/99;_"));
}

int DateBox::Index() const
{
    return index_;
}

std::string DateBox::Value() const
{
    const QString typed = text();
    // An untouched box reads "//", since only the mask's separators remain.
    if (typed == QStringLiteral("//"))
        return {};
    const QDate date = parseDate(typed);
    if (date.isValid())
        return date.toString(QStringLiteral("yyyy/MM/dd")).toStdString();
    return typed.toStdString();
}

void DateBox::SetValue(const std::string &date)
{
    const QString given = QString::fromStdString(date).trimmed();
    const QDate parsed = parseDate(given);
    // Example: "20030215" is shown as "2003/02/15"; text that parses to no date is handed to the
    // field as given.
    setText(parsed.isValid() ? parsed.toString(QStringLiteral("yyyy/MM/dd")) : given);
}

bool DateBox::InvalidEntry() const
{
    static const QRegularExpression full(QStringLiteral("^\\d{4}/\\d{2}/\\d{2}$"));
    const QString typed = text();
    // Value() accepts "2003/2/5", but this check does not: only four, two and two digits count as
    // a complete entry.
    return !full.match(typed).hasMatch() || !parseDate(typed).isValid();
}

void DateBox::keyPressEvent(QKeyEvent *event)
{
    KeyDownHandler handler;
    if (onKeyDown)
        handler = [this](int &code, int &shift) { onKeyDown(index_, code, shift); };
    std::unique_ptr<QKeyEvent> replacement;
    switch (raiseKeyDown(*event, handler, replacement)) {
    case KeyDownOutcome::Unchanged:
        QLineEdit::keyPressEvent(event);
        break;
    case KeyDownOutcome::Cancelled:
        event->accept();
        break;
    case KeyDownOutcome::Replaced:
        // The field acts on the replacement instead, and the replacement's acceptance is copied
        // back to the original event.
        QLineEdit::keyPressEvent(replacement.get());
        event->setAccepted(replacement->isAccepted());
        break;
    }
}

void DateBox::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Losing the focus only because another window was activated or a popup opened does not end
    // the edit.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    bool cancel = false;
    if (onValidate)
        onValidate(index_, cancel);
    if (cancel) {
        // Taking the focus back inside the focus change would fight it; do it right after.
        QTimer::singleShot(0, this, [this] { setFocus(Qt::OtherFocusReason); });
        return;
    }
    if (onLostFocus)
        onLostFocus(index_);
}

} // namespace ui
