#include "platform/ui/TabStrip.h"

#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

namespace ui
{

namespace
{

// A caption's access key (Alt+letter of "&X") would select its tab inside QTabBar, past the
// events; it is taken here and chosen like a click.
class AccessKeyRouter : public QObject
{
  public:
    explicit AccessKeyRouter(TabStrip &strip) : QObject(&strip), strip_(strip) {}

  protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched != &strip_ || event->type() != QEvent::Shortcut)
            return false;
        const QKeySequence key = static_cast<QShortcutEvent *>(event)->key();
        for (int i = 0; i < strip_.count(); ++i)
            if (strip_.isTabEnabled(i) && QKeySequence::mnemonic(strip_.tabText(i)) == key) {
                strip_.ClickTab(i + 1);
                return true;
            }
        return false;
    }

  private:
    TabStrip &strip_;
};

} // namespace

TabStrip::TabStrip(QWidget *parent) : QTabBar(parent)
{
    installEventFilter(new AccessKeyRouter(*this));
}

void TabStrip::AddTab(const std::string &key, const std::string &caption)
{
    // The first tab added becomes the selected one; that is no choice of the user's.
    const QSignalBlocker quiet(this);
    const int i = addTab(QString::fromStdString(caption));
    setTabData(i, QString::fromStdString(key));
}

int TabStrip::TabCount() const
{
    return count();
}

std::string TabStrip::Caption(int index) const
{
    return index >= 1 && index <= count() ? tabText(index - 1).toStdString() : std::string();
}

std::string TabStrip::Key(int index) const
{
    return index >= 1 && index <= count() ? tabData(index - 1).toString().toStdString() : std::string();
}

int TabStrip::SelectedIndex() const
{
    return currentIndex() + 1;
}

std::string TabStrip::SelectedKey() const
{
    return Key(SelectedIndex());
}

void TabStrip::SelectTab(int index)
{
    if (index < 1 || index > count())
        return;
    const QSignalBlocker quiet(this);
    setCurrentIndex(index - 1);
}

void TabStrip::SetHighlighted(int index, bool on)
{
    if (index < 1 || index > count())
        return;
    // QTabBar has no font per tab: the mark is the text drawn in the highlight colour.
    setTabTextColor(index - 1, on ? palette().color(QPalette::Highlight) : QColor());
}

bool TabStrip::Highlighted(int index) const
{
    return index >= 1 && index <= count() && tabTextColor(index - 1).isValid();
}

void TabStrip::ClickTab(int index)
{
    if (index < 1 || index > count())
        return;
    if (onBeforeClick)
        onBeforeClick();
    SelectTab(index);
    if (onClick)
        onClick();
}

void TabStrip::mousePressEvent(QMouseEvent *event)
{
    const int i = tabAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || i < 0) {
        QTabBar::mousePressEvent(event);
        return;
    }
    event->accept();
    ClickTab(i + 1);
}

void TabStrip::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Left && event->key() != Qt::Key_Right) {
        QTabBar::keyPressEvent(event);
        return;
    }
    event->accept();
    const bool back = event->key() == (isRightToLeft() ? Qt::Key_Right : Qt::Key_Left);
    const int step = back ? -1 : 1;
    for (int i = currentIndex() + step; i >= 0 && i < count(); i += step)
        if (isTabEnabled(i) && isTabVisible(i)) {
            ClickTab(i + 1);
            return;
        }
}

void TabStrip::wheelEvent(QWheelEvent *event)
{
    // Turning the wheel over the strip would flip tabs past the events; it does nothing here.
    event->ignore();
}

} // namespace ui
