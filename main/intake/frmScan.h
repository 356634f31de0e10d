// The scanner window: the page read by ScanImage, filed into the unsorted box by "読込開始".
#pragma once

#include <QDialog>
#include <QImage>

class QLabel;
class QPushButton;

class frmScan : public QDialog
{
  public:
    explicit frmScan(QWidget *parent = nullptr);

    QLabel *LEAD1;
    QPushButton *CmdLoad, *CmdCancel;
    // The scanned page (the imaging control's image of the original).
    QImage Image;

    void ShowImage(const QImage &image);
    void CmdLoad_Click();
    void CmdCancel_Click();
};

// The editor's "SCAN" before it shows frmScan: chooses a local scanner and reads one page into
// `window`. When no page comes, the messages of the original are shown and "読込開始" is
// disabled, so only "中止" remains; the editor shows the window in every case.
void ScanImage(QWidget *editor, frmScan &window);
