/*
 * Changes a toolbar button after it was added, finding it through the key held in its action's
 * data. Each call does nothing for a key with no button. The picture number is kept as the
 * action's "image" property, so ButtonImage reads back the number last set even when no image
 * function drew it.
 */
#include "platform/ui/ToolbarButtons.h"

#include <QAction>
#include <QIcon>

namespace ui
{
namespace
{

// Scans the bar's actions in order and returns the first whose data, as text, equals key; nullptr
// when none does.
QAction *buttonOf(const Toolbar &bar, const std::string &key)
{
    for (QAction *a : bar.actions())
        if (a->data().toString().toStdString() == key)
            return a;
    return nullptr;
}

} // namespace

void SetButtonCaption(Toolbar &bar, const std::string &key, const std::string &caption)
{
    if (QAction *a = buttonOf(bar, key)) {
        // setText() would also replace a tool tip that was never set apart from the caption.
        const QString tip = a->toolTip();
        a->setText(QString::fromStdString(caption));
        a->setToolTip(tip);
    }
}

void SetButtonToolTip(Toolbar &bar, const std::string &key, const std::string &toolTip)
{
    if (QAction *a = buttonOf(bar, key))
        a->setToolTip(QString::fromStdString(toolTip));
}

void SetButtonImage(Toolbar &bar, const std::string &key, int image, const std::function<QIcon(int)> &images)
{
    if (QAction *a = buttonOf(bar, key)) {
        a->setProperty("image", image);
        if (images)
            a->setIcon(images(image));
    }
}

int ButtonImage(const Toolbar &bar, const std::string &key)
{
    const QAction *a = buttonOf(bar, key);
    return a ? a->property("image").toInt() : 0;
}

} // namespace ui
