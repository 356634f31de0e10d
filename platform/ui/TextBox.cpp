#include "platform/ui/TextBox.h"

#include <QInputMethodEvent>
#include <QKeyEvent>

namespace ui
{

bool isKana(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        const bool hiragana = u >= 0x3041 && u <= 0x309F; // with the voicing marks
        const bool katakana = u >= 0x30A0 && u <= 0x30FF; // with ー and ・
        const bool halfWidth = u >= 0xFF66 && u <= 0xFF9F;
        if (!hiragana && !katakana && !halfWidth)
            return false;
    }
    return true;
}

TextBox::TextBox(QWidget *parent) : QLineEdit(parent)
{
    QObject::connect(this, &QLineEdit::textChanged, this, [this] {
        if (onChange)
            onChange();
    });
}

std::string TextBox::Text() const
{
    return text().toStdString();
}

void TextBox::SetText(const std::string &text)
{
    setText(QString::fromStdString(text));
}

void TextBox::SetReadingOption(bool on)
{
    readingOption_ = on;
}

bool TextBox::ReadingOption() const
{
    return readingOption_;
}

void TextBox::inputMethodEvent(QInputMethodEvent *event)
{
    const QString commit = event->commitString();
    const QString preedit = event->preeditString();

    QString reading;
    if (!commit.isEmpty()) {
        if (isKana(commit))
            reading = commit;
        else
            reading = pendingReading_;
        // Some input methods confirm the first segments of a conversion and keep composing the
        // rest: the reading of the remaining pre-edit then belongs to the next piece.
        if (isKana(preedit) && reading.endsWith(preedit) && reading != commit)
            reading.chop(preedit.size());
        pendingReading_.clear();
    }
    // A pre-edit that holds anything but kana is a conversion candidate or unconverted Latin
    // input: the reading stays the kana seen last.
    if (isKana(preedit))
        pendingReading_ = preedit;
    else if (preedit.isEmpty() && commit.isEmpty())
        pendingReading_.clear(); // composition abandoned

    QLineEdit::inputMethodEvent(event);

    if (!reading.isEmpty() && readingOption_ && onReadingString) {
        std::string delivered = reading.toStdString();
        onReadingString(delivered);
    }
}

void TextBox::keyPressEvent(QKeyEvent *event)
{
    std::unique_ptr<QKeyEvent> replacement;
    switch (raiseKeyDown(*event, onKeyDown, replacement)) {
    case KeyDownOutcome::Unchanged:
        QLineEdit::keyPressEvent(event);
        break;
    case KeyDownOutcome::Cancelled:
        event->accept();
        break;
    case KeyDownOutcome::Replaced:
        QLineEdit::keyPressEvent(replacement.get());
        event->setAccepted(replacement->isAccepted());
        break;
    }
}

} // namespace ui
