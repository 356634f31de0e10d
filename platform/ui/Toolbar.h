// The toolbar of the windows: a row of buttons, each known by its key, with a caption under an
// icon and a tool tip. The buttons are drawn raised, as buttons, not flat. The window dispatches a click on
// the button's key.
#pragma once

#include <QToolBar>

#include <functional>
#include <string>
#include <vector>

class QAction;

namespace ui
{

class Toolbar : public QToolBar
{
  public:
    explicit Toolbar(QWidget *parent = nullptr);

    // Adds a button at the end. Keys are unique within one toolbar (a second button with a key
    // already present is refused with run-time error 35602, "key is not unique").
    void AddButton(const std::string &key, const std::string &caption, const std::string &toolTip = {});

    // Shows the picture of the freedesktop icon name `iconName` ("document-print") above the
    // button's caption, from the program's picture theme (ui::PictureTheme).
    void SetButtonPicture(const std::string &key, const std::string &iconName);
    // True when the button shows a picture.
    bool HasPicture(const std::string &key) const;

    // Keys in the order of the buttons.
    std::vector<std::string> Keys() const;
    bool HasButton(const std::string &key) const;
    std::string Caption(const std::string &key) const;
    std::string ToolTip(const std::string &key) const;

    // A disabled button cannot be pressed and is shown greyed.
    void SetButtonEnabled(const std::string &key, bool on);
    bool ButtonEnabled(const std::string &key) const;

    // Presses the button as a mouse click does: raises onButtonClick with its key unless the
    // button is disabled or missing. Tests and keyboard shortcuts press buttons through it.
    void Click(const std::string &key);

    // Raised for every click of an enabled button, with the button's key.
    std::function<void(const std::string &key)> onButtonClick;

  private:
    QAction *action(const std::string &key) const;
};

} // namespace ui
