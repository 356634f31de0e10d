/*
 * Keeps a menu's items and shows them either to an installed test responder or in a QMenu. The
 * responder and the record of showings are file-wide, shared by every menu, and installing or
 * removing a responder clears the record. Getters read the first item with a key, setters change
 * every such item, and Popup returns a key only if that item is enabled.
 */
#include "platform/ui/PopupMenu.h"

#include "platform/ui/Headless.h"

#include <QMenu>

namespace ui
{

namespace
{

PopupResponder responder;
// Each entry is a copy of a menu's items at the time it was shown.
std::vector<std::vector<PopupItem>> calls;

} // namespace

void SetPopupResponder(PopupResponder r)
{
    responder = std::move(r);
    // Also runs from ScopedPopupResponder's destructor with nullptr, so leaving the scope empties
    // the record too.
    calls.clear();
}

const std::vector<std::vector<PopupItem>> &PopupCalls()
{
    return calls;
}

void PopupMenu::AddItem(const std::string &key, const std::string &caption)
{
    items_.push_back({key, caption, true});
}

void PopupMenu::AddSeparator()
{
    // A separator keeps an empty key and is disabled.
    PopupItem line;
    line.enabled = false;
    line.separator = true;
    items_.push_back(line);
}

void PopupMenu::SetItemEnabled(const std::string &key, bool enabled)
{
    for (PopupItem &item : items_)
        if (item.key == key)
            item.enabled = enabled;
}

bool PopupMenu::ItemEnabled(const std::string &key) const
{
    for (const PopupItem &item : items_)
        if (item.key == key)
            return item.enabled;
    // An unknown key reads as disabled, so Popup turns it into "".
    return false;
}

void PopupMenu::SetItemChecked(const std::string &key, bool checked)
{
    for (PopupItem &item : items_)
        if (item.key == key)
            item.checked = checked;
}

bool PopupMenu::ItemChecked(const std::string &key) const
{
    for (const PopupItem &item : items_)
        if (item.key == key)
            return item.checked;
    return false;
}

std::string PopupMenu::Popup(QWidget *owner, const QPoint &globalPos) const
{
    std::string chosen;
    if (responder) {
        calls.push_back(items_);
        chosen = responder(items_);
    } else if (!detail::nobodyToAnswer("popup menu shown without a responder on a headless platform",
                                       "a popup menu: closed, nobody can answer it")) {
        QMenu menu(owner);
        for (const PopupItem &item : items_) {
            if (item.separator) {
                menu.addSeparator();
                continue;
            }
            QAction *action = menu.addAction(QString::fromStdString(item.caption));
            action->setEnabled(item.enabled);
            // Only checked items get a check mark; unchecked items show none.
            action->setCheckable(item.checked);
            action->setChecked(item.checked);
            // The key is stored on the action so the picked action maps back to its item.
            action->setData(QString::fromStdString(item.key));
        }
        if (QAction *picked = menu.exec(globalPos))
            chosen = picked->data().toString().toStdString();
    }
    // Applied to a responder's answer too: an unknown or disabled key, including a separator's,
    // gives "".
    return !chosen.empty() && ItemEnabled(chosen) ? chosen : std::string();
}

} // namespace ui
