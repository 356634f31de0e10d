// Clicks a shown window's toolbar buttons and command buttons the way a user does: the widget
// under each control's on-screen centre (childAt) gets a real mouse click, and the control's
// handler must run. A control that another lies over, or a toolbar button the bar has no room
// for, is reported as missed, though calling its handler directly would work.
//
// Toolbar keys are recorded instead of dispatched (a key may open a modal window or end the
// window). A command button's own handler runs for real: the test puts the window in a state
// where that is harmless and answers its message boxes, or leaves the button out by name.
#pragma once

#include "platform/ui/Toolbar.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>

#include <algorithm>
#include <string>
#include <vector>

namespace clickthrough
{

struct Report {
    std::vector<std::string> clicked; // controls whose handler ran, in the order tried
    std::vector<std::string> missed;  // "name: why" for each control the click did not reach
};

// The name a report gives a command button: its object name, else its caption. (A toolbar
// button is named by its key.)
inline std::string NameOf(const QPushButton &button)
{
    if (!button.objectName().isEmpty())
        return button.objectName().toStdString();
    return button.text().toStdString();
}

namespace detail
{

inline std::string Describe(const QWidget *w)
{
    if (!w)
        return "nothing";
    const std::string name = w->objectName().toStdString();
    return std::string(w->metaObject()->className()) + (name.empty() ? "" : " " + name);
}

// Clicks the widget found at `control`'s centre; false (with `why`) when there is none.
inline bool ClickAtCentre(QWidget &window, QWidget &control, std::string &why)
{
    if (!control.isVisible()) {
        why = "not on the screen";
        return false;
    }
    const QPoint centre = control.mapTo(&window, control.rect().center());
    QWidget *hit = window.childAt(centre);
    if (!hit) {
        why = "outside the window";
        return false;
    }
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(&window, centre));
    QApplication::processEvents();
    if (hit != &control && !control.isAncestorOf(hit))
        why = "covered by " + Describe(hit);
    return true;
}

// Shows the window and makes it the active one, as a user has it before a click.
inline void Raise(QWidget &window)
{
    window.show();
    window.activateWindow();
    QApplication::processEvents();
}

// Clicks at `control`'s on-screen centre when the widget there is it (or within it): "" then,
// else what lies over it. The handler may close or replace the window: nothing of it is read
// after the click.
inline std::string ClickReaching(QWidget &window, QWidget &control)
{
    const QPoint centre = control.mapTo(&window, control.rect().center());
    QWidget *hit = window.childAt(centre);
    if (hit != &control && !control.isAncestorOf(hit))
        return "covered by " + Describe(hit);
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, hit->mapFrom(&window, centre));
    QApplication::processEvents();
    return "";
}

} // namespace detail

// Clicks every visible, enabled button of the window's toolbars (ui::Toolbar), then every
// visible, enabled command button (QPushButton), except those named in `leaveOut`.
inline Report ClickEveryControl(QWidget &window, const std::vector<std::string> &leaveOut = {})
{
    detail::Raise(window);
    Report report;
    const auto left = [&](const std::string &name) {
        return std::find(leaveOut.begin(), leaveOut.end(), name) != leaveOut.end();
    };

    for (ui::Toolbar *bar : window.findChildren<ui::Toolbar *>()) {
        if (!bar->isVisible())
            continue;
        const auto dispatch = bar->onButtonClick;
        std::vector<std::string> pressed;
        bar->onButtonClick = [&pressed](const std::string &key) { pressed.push_back(key); };
        for (const std::string &key : bar->Keys()) {
            QAction *action = bar->findChild<QAction *>(QString::fromStdString(key));
            QWidget *button = action ? bar->widgetForAction(action) : nullptr;
            if (!bar->ButtonEnabled(key) || left(key))
                continue;
            std::string why;
            pressed.clear();
            if (!button)
                why = "no button on the bar";
            else
                detail::ClickAtCentre(window, *button, why);
            if (why.empty() && pressed == std::vector<std::string>{key})
                report.clicked.push_back(key);
            else
                report.missed.push_back(key + ": " + (why.empty() ? "its handler did not run" : why));
        }
        bar->onButtonClick = dispatch;
    }

    // A handler may hide or remove other buttons (leaving a view): each is looked at when its
    // turn comes.
    std::vector<QPointer<QPushButton>> buttons;
    for (QPushButton *button : window.findChildren<QPushButton *>())
        buttons.emplace_back(button);
    for (const QPointer<QPushButton> &button : buttons) {
        if (!button || !button->isVisible() || !button->isEnabled())
            continue;
        const std::string name = NameOf(*button);
        if (left(name))
            continue;
        QSignalSpy spy(button.data(), &QPushButton::clicked);
        std::string why;
        detail::ClickAtCentre(window, *button, why);
        if (why.empty() && spy.count() == 1)
            report.clicked.push_back(name);
        else
            report.missed.push_back(name + ": " + (why.empty() ? "its handler did not run" : why));
    }
    return report;
}

// Presses toolbar button `key` of a window the way a user does: the window shown and active, the
// click at the button's on-screen centre, and its handler run. Returns why the click could not
// reach the button, or "" when it did.
inline std::string PressToolbarButton(QWidget &window, ui::Toolbar &bar, const std::string &key)
{
    detail::Raise(window);
    QAction *action = bar.findChild<QAction *>(QString::fromStdString(key));
    QWidget *button = action ? bar.widgetForAction(action) : nullptr;
    if (!button)
        return "no button on the bar";
    if (!button->isVisible())
        return "not on the screen";
    if (!bar.ButtonEnabled(key))
        return "disabled";
    return detail::ClickReaching(window, *button);
}

// The same for a command button of the window, or any other control that takes a click.
inline std::string PressButton(QWidget &window, QWidget &button)
{
    detail::Raise(window);
    if (!button.isVisible())
        return "not on the screen";
    if (!button.isEnabled())
        return "disabled";
    return detail::ClickReaching(window, button);
}

// Opens the entry at `index` of a list as the user does: the window shown and active, a double click
// at the entry's on-screen centre, which must reach the list. Returns why it could not, or "".
inline std::string OpenEntry(QWidget &window, QAbstractItemView &list, const QModelIndex &index)
{
    detail::Raise(window);
    list.scrollTo(index);
    const QRect entry = list.visualRect(index);
    if (!list.isVisible() || entry.isEmpty())
        return "not on the screen";
    QWidget *hit = window.childAt(list.viewport()->mapTo(&window, entry.center()));
    if (hit != list.viewport())
        return "covered by " + detail::Describe(hit);
    // As a mouse sends a double click: a click, then a press that is the double click, and its release.
    QTest::mouseClick(hit, Qt::LeftButton, Qt::NoModifier, entry.center());
    QTest::mouseDClick(hit, Qt::LeftButton, Qt::NoModifier, entry.center());
    QTest::mouseRelease(hit, Qt::LeftButton, Qt::NoModifier, entry.center());
    QApplication::processEvents();
    return {};
}

// Picks entry `index` of a list as the user does: its popup opened, the entry made current there
// and Return pressed. Unlike setting the index, this also picks the entry already shown.
inline void PickEntry(QComboBox &list, int index)
{
    list.showPopup();
    QAbstractItemView *popup = list.view();
    popup->setCurrentIndex(popup->model()->index(index, list.modelColumn()));
    QTest::keyClick(popup, Qt::Key_Return);
    QApplication::processEvents();
}

} // namespace clickthrough
