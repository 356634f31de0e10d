// The single-line text box of the windows, aware of the Japanese input method: besides its text
// and its key-down and change events it delivers the reading (the kana the user typed) of every
// piece of text confirmed through the input method, so that a dialog can collect the reading of
// a name while the name is typed.
#pragma once

#include "platform/ui/VbKeys.h"

#include <QLineEdit>

#include <functional>
#include <string>

namespace ui
{

class TextBox : public QLineEdit
{
  public:
    explicit TextBox(QWidget *parent = nullptr);

    // The whole content; setting it replaces the content, shows it at once and raises the
    // change event when the text differs.
    std::string Text() const;
    void SetText(const std::string &text);

    // Reading capture: on (the default) the box raises onReadingString for every confirmed
    // piece; off it raises nothing. The dialogs switch it on at every key press.
    void SetReadingOption(bool on);
    bool ReadingOption() const;

    // Raised once per piece of text confirmed through the input method, after the piece is in
    // the text, with its reading: the last pre-edit text made of kana only (what the user typed
    // before converting), or the confirmed text itself when that is kana. A piece with no kana
    // reading (typed Latin letters, a pasted word) raises nothing.
    std::function<void(std::string &reading)> onReadingString;
    // Raised before the key takes effect (see KeyDownHandler).
    KeyDownHandler onKeyDown;
    // Raised after every change of the text, by the user or by SetText.
    std::function<void()> onChange;

  protected:
    void inputMethodEvent(QInputMethodEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

  private:
    bool readingOption_ = true;
    QString pendingReading_; // kana pre-edit text of the piece being composed
};

// True for text made only of hiragana, katakana (full or half width) and their marks.
bool isKana(const QString &text);

} // namespace ui
