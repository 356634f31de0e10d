// The control's own drawing, in its window: what a form designer shows of it, and at run time in
// control mode the view's current page.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/support/ResourcePicture.h"

#include <QPainter>

namespace sheltra
{

namespace
{

constexpr char kDesignText[] = "Vendrake Ver 1.0 (Excel Edition)";

} // namespace

void SheltraControl::DrawControl(QPainter &painter, const RECT &bounds)
{
    const int left = bounds.left, top = bounds.top, right = bounds.right, bottom = bounds.bottom;
    const bool runTime = RunTime();
    if (objectMode_ != 0) {
        // The bounds as GDI's Rectangle draws them: the right and bottom edges just inside.
        painter.setPen(Qt::black);
        painter.setBrush(Qt::white);
        painter.drawRect(left, top, right - left - 1, bottom - top - 1);
        if (runTime) {
            painter.save();
            painter.translate(left, top);
            view_->DrawPage(painter, right - left, bottom - top);
            painter.restore();
        } else {
            painter.drawText(QRect(left, top, right - left, bottom - top),
                             Qt::AlignCenter | Qt::TextSingleLine, QString::fromLatin1(kDesignText));
        }
        return;
    }
    if (runTime)
        return;
    // The object-mode icon: a raised frame (black outline, grey shadow, white light) round the
    // toolbox picture.
    painter.setPen(Qt::black);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(left, top, right - left - 1, bottom - top - 1);
    painter.setPen(QColor(128, 128, 128));
    painter.drawLine(right - 2, top + 1, right - 2, bottom - 2);
    painter.drawLine(right - 2, bottom - 2, left + 1, bottom - 2);
    painter.setPen(Qt::white);
    painter.drawLine(left + 1, bottom - 2, left + 1, top + 1);
    painter.drawLine(left + 1, top + 1, right - 2, top + 1);
    // Inside it, the toolbox picture (bitmap 1), its 24 x 24 pixels as they are.
    static const QImage toolbox = ResourcePicture(1);
    painter.drawImage(QPoint(left + 2, top + 2), toolbox, QRect(0, 0, 24, 24));
}

} // namespace sheltra
