// The tab strip of the windows: a row of tabs, numbered from 1, each with a caption and a key.
// A tab chosen by the user raises onBeforeClick (the old tab still selected) and then onClick
// (the new tab selected); selecting a tab in code raises nothing, so a window decides itself
// what runs after it selects a tab. Each tab may be highlighted (drawn marked), independently of
// which tab is selected.
#pragma once

#include <QTabBar>

#include <functional>
#include <string>

namespace ui
{

class TabStrip : public QTabBar
{
  public:
    explicit TabStrip(QWidget *parent = nullptr);

    void AddTab(const std::string &key, const std::string &caption);
    int TabCount() const;
    std::string Caption(int index) const;
    std::string Key(int index) const;

    // The selected tab (from 1; 0 when there is no tab).
    int SelectedIndex() const;
    std::string SelectedKey() const;
    // Selects a tab without raising any event; an index outside 1..TabCount() is ignored.
    void SelectTab(int index);

    void SetHighlighted(int index, bool on);
    bool Highlighted(int index) const;

    // Chooses a tab as a mouse click does: onBeforeClick, the selection moves, onClick. Choosing
    // the tab already selected raises both as well (the user clicked it again).
    void ClickTab(int index);

    std::function<void()> onBeforeClick;
    std::function<void()> onClick;

  protected:
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
};

} // namespace ui
