/*
 * Builds a modeless progress dialog with a bar, a count label and a default stop button, centred
 * on the primary screen's available area. The work calls ShowProgress at each step and polls
 * StopPressed. After every report, a process-wide observer held in a static is called with the
 * box. ScopedProgressBoxObserver swaps in a new observer and restores the previous one when
 * destroyed.
 */
#include "platform/ui/ProgressBox.h"

#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <utility>

namespace ui
{

namespace
{

ProgressBoxObserver &Observer()
{
    static ProgressBoxObserver observer;
    return observer;
}

} // namespace

ProgressBox::ProgressBox(const std::string &caption, QWidget *parent)
    : QDialog(parent), bar_(new QProgressBar(this)), count_(new QLabel(this)),
      stop_(new QPushButton(QString::fromUtf8("中止(&S)"), this))
{
    setWindowTitle(QString::fromStdString(caption));
    setModal(false);
    bar_->setTextVisible(false);
    // A range of 0..0 makes the bar a busy indicator until the first report.
    bar_->setRange(0, 0);
    count_->setAlignment(Qt::AlignCenter);
    stop_->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(bar_);
    layout->addWidget(count_);
    layout->addWidget(stop_, 0, Qt::AlignHCenter);
    connect(stop_, &QPushButton::clicked, this, [this] { stopPressed_ = true; });
    // The size is settled first so that centring uses the laid-out frame.
    adjustSize();
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        QRect frame = geometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
}

void ProgressBox::ShowProgress(int count, int total)
{
    char text[32];
    // Each number is padded to four places; for example, 7 of 120 reads "   7 /  120".
    std::snprintf(text, sizeof text, "%4d / %4d", count, total);
    count_->setText(QString::fromLatin1(text));
    // A negative total becomes 0, which turns the bar busy again. The count is clamped into range,
    // so 150 of 120 shows a full bar.
    bar_->setRange(0, std::max(total, 0));
    bar_->setValue(std::clamp(count, 0, std::max(total, 0)));
    if (Observer())
        Observer()(*this);
}

void ProgressBox::reject()
{
    // QDialog::reject is not called, so the box stays open and only the flag changes.
    stopPressed_ = true;
}

void SetProgressBoxObserver(ProgressBoxObserver observer)
{
    Observer() = std::move(observer);
}

ScopedProgressBoxObserver::ScopedProgressBoxObserver(ProgressBoxObserver observer)
    : previous_(std::exchange(Observer(), std::move(observer)))
{
}

ScopedProgressBoxObserver::~ScopedProgressBoxObserver()
{
    Observer() = std::move(previous_);
}

} // namespace ui
