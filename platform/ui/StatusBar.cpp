/*
 * Lays out one sunken QLabel panel per right edge. SetParts adds or deletes labels at the end to
 * match the edges, and Place sets each label's geometry from PartRect, both after SetParts and on
 * every resize.
 */
#include "platform/ui/StatusBar.h"

#include <QFontMetrics>
#include <QLabel>

namespace ui
{

StatusBar::StatusBar(QWidget *parent) : QWidget(parent)
{
    // The font's line height plus 8 leaves room for PartRect's 2-pixel inset at the top and
    // bottom.
    setFixedHeight(fontMetrics().height() + 8);
}

void StatusBar::SetParts(const std::vector<int> &rightEdges)
{
    // Labels are removed from the end, so the leftmost parts survive with their texts.
    while (parts_.size() > rightEdges.size()) {
        delete parts_.back();
        parts_.pop_back();
    }
    while (parts_.size() < rightEdges.size()) {
        auto *label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setObjectName(QString("part%1").arg(parts_.size()));
        label->show();
        parts_.push_back(label);
    }
    edges_ = rightEdges;
    Place();
}

void StatusBar::SetPartText(int part, const std::string &text)
{
    if (part >= 0 && part < PartCount())
        parts_[static_cast<std::size_t>(part)]->setText(QString::fromStdString(text));
}

std::string StatusBar::PartText(int part) const
{
    if (part < 0 || part >= PartCount())
        return {};
    return parts_[static_cast<std::size_t>(part)]->text().toStdString();
}

QRect StatusBar::PartRect(int part) const
{
    if (part < 0 || part >= PartCount())
        return {};
    // With edges {100, -1} and a width of 300, part 0 spans x 0..98 and part 1 starts at 100 with
    // a width of 198. Each box leaves a 2-pixel gap before the next edge.
    const int left = part == 0 ? 0 : std::max(0, edges_[static_cast<std::size_t>(part) - 1]);
    int right = edges_[static_cast<std::size_t>(part)];
    // An edge of -1, or one past the bar's width, is clamped to the width.
    if (right < 0 || right > width())
        right = width();
    return QRect(left, 2, std::max(0, right - left - 2), std::max(0, height() - 4));
}

void StatusBar::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    Place();
}

void StatusBar::Place()
{
    for (int i = 0; i < PartCount(); ++i)
        parts_[static_cast<std::size_t>(i)]->setGeometry(PartRect(i));
}

} // namespace ui
