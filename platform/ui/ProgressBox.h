// The progress box: a modeless dialog with a bar, "count / total" and a stop button, shown while
// a long piece of work (printing, saving) reports how far it got. The work asks after each
// report whether the stop button was pressed.
//
// Tests: an observer (ScopedProgressBoxObserver) is called after every report the box shows,
// with the box, so a test reads what it shows and clicks its stop button where the user would.
#pragma once

#include <QDialog>

#include <functional>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;

namespace ui
{

class ProgressBox : public QDialog
{
  public:
    // Centred on the screen, over `parent` when there is one.
    explicit ProgressBox(const std::string &caption, QWidget *parent = nullptr);

    // Shows "count / total" and the bar at count of total.
    void ShowProgress(int count, int total);
    bool StopPressed() const { return stopPressed_; }

    QPushButton *StopButton() const { return stop_; }
    QProgressBar *Bar() const { return bar_; }
    QLabel *CountText() const { return count_; }

  protected:
    // Escape and the close box do not end the box: only the work does; they press stop.
    void reject() override;

  private:
    QProgressBar *bar_;
    QLabel *count_;
    QPushButton *stop_;
    bool stopPressed_ = false;
};

using ProgressBoxObserver = std::function<void(ProgressBox &)>;
void SetProgressBoxObserver(ProgressBoxObserver observer);

class ScopedProgressBoxObserver
{
  public:
    explicit ScopedProgressBoxObserver(ProgressBoxObserver observer);
    ~ScopedProgressBoxObserver();
    ScopedProgressBoxObserver(const ScopedProgressBoxObserver &) = delete;
    ScopedProgressBoxObserver &operator=(const ScopedProgressBoxObserver &) = delete;

  private:
    ProgressBoxObserver previous_;
};

} // namespace ui
