/*
 * A fixed toolbar of text-under-icon buttons, each a QAction whose data and object name are the
 * caller's key. Every lookup scans the actions linearly by key, so keys must be unique, and
 * AddButton throws on a duplicate. Mouse clicks and Click both go through the action's trigger,
 * which calls onButtonClick with the key.
 */
#include "platform/ui/Toolbar.h"

#include "platform/RunTimeError.h"

#include <QAction>
#include <QIcon>
#include <QToolButton>

namespace ui
{

namespace
{

// An action without string data yields an empty key.
std::string keyOf(const QAction *action)
{
    return action->data().toString().toStdString();
}

} // namespace

Toolbar::Toolbar(QWidget *parent) : QToolBar(parent)
{
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setMovable(false);
    setIconSize(QSize(32, 32));
}

void Toolbar::AddButton(const std::string &key, const std::string &caption, const std::string &toolTip)
{
    // The duplicate check runs before anything is added, so a throw leaves the toolbar unchanged.
    if (HasButton(key))
        throw RunTimeError(35602, "キーが一意ではありません。");
    QAction *button = addAction(QString::fromStdString(caption));
    const QString qKey = QString::fromStdString(key);
    button->setData(qKey);
    button->setObjectName(qKey);
    if (!toolTip.empty())
        button->setToolTip(QString::fromStdString(toolTip));
    // Auto-raise is turned off so each button keeps its frame instead of showing one only on
    // hover.
    if (auto *look = qobject_cast<QToolButton *>(widgetForAction(button)))
        look->setAutoRaise(false);
    // A mouse click and Click() both end in the action's trigger, which a disabled action
    // refuses: one path, one notification per press.
    QObject::connect(button, &QAction::triggered, this, [this, key] {
        // The key is captured by value, so the handler reports the key given at creation.
        if (onButtonClick)
            onButtonClick(key);
    });
}

void Toolbar::SetButtonPicture(const std::string &key, const std::string &iconName)
{
    // An unknown key is ignored.
    if (QAction *a = action(key))
        a->setIcon(QIcon::fromTheme(QString::fromStdString(iconName)));
}

bool Toolbar::HasPicture(const std::string &key) const
{
    const QAction *a = action(key);
    // A non-null icon still counts as no picture when it offers no sizes.
    return a && !a->icon().isNull() && !a->icon().availableSizes().isEmpty();
}

std::vector<std::string> Toolbar::Keys() const
{
    std::vector<std::string> keys;
    for (const QAction *a : actions())
        keys.push_back(keyOf(a));
    return keys;
}

bool Toolbar::HasButton(const std::string &key) const
{
    return action(key) != nullptr;
}

std::string Toolbar::Caption(const std::string &key) const
{
    const QAction *a = action(key);
    return a ? a->text().toStdString() : std::string();
}

std::string Toolbar::ToolTip(const std::string &key) const
{
    const QAction *a = action(key);
    return a ? a->toolTip().toStdString() : std::string();
}

void Toolbar::SetButtonEnabled(const std::string &key, bool on)
{
    if (QAction *a = action(key))
        a->setEnabled(on);
}

bool Toolbar::ButtonEnabled(const std::string &key) const
{
    const QAction *a = action(key);
    return a && a->isEnabled();
}

void Toolbar::Click(const std::string &key)
{
    if (QAction *a = action(key))
        a->trigger();
}

// Returns the first action whose key matches, or nullptr.
QAction *Toolbar::action(const std::string &key) const
{
    for (QAction *a : actions())
        if (keyOf(a) == key)
            return a;
    return nullptr;
}

} // namespace ui
