// A status bar of parts, each a text in a box whose right edge is given in pixels from the bar's
// left (the last may reach to the bar's end with -1), as the common control's parts are.
#pragma once

#include <QWidget>

#include <string>
#include <vector>

class QLabel;

namespace ui
{

class StatusBar : public QWidget
{
  public:
    explicit StatusBar(QWidget *parent = nullptr);
    // Right edges, left to right; -1 reaches to the bar's end. The texts of parts kept are kept.
    void SetParts(const std::vector<int> &rightEdges);
    int PartCount() const { return static_cast<int>(parts_.size()); }
    void SetPartText(int part, const std::string &text);
    std::string PartText(int part) const;
    // The part's box in the bar's coordinates.
    QRect PartRect(int part) const;

  protected:
    void resizeEvent(QResizeEvent *event) override;

  private:
    void Place();
    std::vector<int> edges_;
    std::vector<QLabel *> parts_;
};

} // namespace ui
