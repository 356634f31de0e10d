// A popup menu of items known by keys, each enabled or not, shown at the pointer; the choice
// comes back as the chosen item's key. Tests answer it as they answer message boxes: a responder
// receives each showing (items and their enabling) and returns the key chosen.
#pragma once

#include <QPoint>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace ui
{

struct PopupItem {
    std::string key, caption;
    bool enabled = true;
    bool checked = false;   // shows a check mark
    bool separator = false; // a line between groups of items, never chosen
};

class PopupMenu
{
  public:
    void AddItem(const std::string &key, const std::string &caption);
    void AddSeparator();
    void SetItemEnabled(const std::string &key, bool enabled);
    bool ItemEnabled(const std::string &key) const;
    void SetItemChecked(const std::string &key, bool checked);
    bool ItemChecked(const std::string &key) const;
    const std::vector<PopupItem> &Items() const { return items_; }
    // Shows the menu at a point of the screen and waits: the key chosen, "" when the menu was
    // closed without a choice or the chosen item is disabled.
    std::string Popup(QWidget *owner, const QPoint &globalPos) const;

  private:
    std::vector<PopupItem> items_;
};

using PopupResponder = std::function<std::string(const std::vector<PopupItem> &items)>;
// Every showing goes to the responder while one is installed, and is recorded.
void SetPopupResponder(PopupResponder responder);
const std::vector<std::vector<PopupItem>> &PopupCalls();

class ScopedPopupResponder
{
  public:
    explicit ScopedPopupResponder(PopupResponder responder) { SetPopupResponder(std::move(responder)); }
    ~ScopedPopupResponder() { SetPopupResponder(nullptr); }
    ScopedPopupResponder(const ScopedPopupResponder &) = delete;
    ScopedPopupResponder &operator=(const ScopedPopupResponder &) = delete;
};

} // namespace ui
