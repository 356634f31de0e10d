/*
 * Implements the single progress window: instance holds it until UnloadProgressWindow,
 * ProgressWindow creates it on first use, and Start, Step and Finish set the label, range, value
 * and title, each ending with a repaint.
 */
#include "main/backup/frmProgress.h"

#include "platform/ui/ui.h"

#include <QVBoxLayout>

#include <memory>

namespace
{

std::unique_ptr<frmProgress> &instance()
{
    static std::unique_ptr<frmProgress> window;
    return window;
}

} // namespace

frmProgress::frmProgress()
    : QWidget(nullptr, Qt::Window), lblProgress(new QLabel(this)), ProgressBar(new QProgressBar(this))
{
    setWindowTitle("<<処理中>>");
    lblProgress->setText("保存しています。しばらくお待ちください。");
    // The range stays 0 to 100 until Start replaces it with the row count.
    ProgressBar->setRange(0, 100);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(lblProgress);
    layout->addWidget(ProgressBar);
    resize(360, 100);
    ui::CentreOnScreen(*this);
}

void frmProgress::Start(const std::string &runningText, int rows)
{
    setWindowTitle("<<処理中>>");
    lblProgress->setText(QString::fromStdString(runningText));
    // The maximum is the row count, so Step takes row counts directly; for example, 3 of 12 rows
    // fills a quarter of the bar.
    ProgressBar->setRange(0, rows);
    ProgressBar->setValue(0);
    show();
    repaint();
}

void frmProgress::Step(int rowsDone)
{
    ProgressBar->setValue(rowsDone);
    repaint();
}

void frmProgress::Finish(const std::string &completionText)
{
    lblProgress->setText(QString::fromStdString(completionText));
    // Fills the bar whatever value the last Step left.
    ProgressBar->setValue(ProgressBar->maximum());
    setWindowTitle("<<完了>>");
    repaint();
}

frmProgress &ProgressWindow()
{
    if (!instance())
        instance() = std::make_unique<frmProgress>();
    return *instance();
}

void UnloadProgressWindow()
{
    instance().reset();
}
