// The progress window of the backup window's long operations: loaded when first used, then
// shown and hidden, never closed. An operation runs inside one event, so the window shows its
// state only through the repaint after each row; no user input is processed meanwhile.
#pragma once

#include <QLabel>
#include <QProgressBar>
#include <QWidget>

#include <string>

class frmProgress : public QWidget
{
  public:
    frmProgress();

    QLabel *lblProgress;
    QProgressBar *ProgressBar;

    // The protocol of an operation over n selected rows: "<<処理中>>" with the running text,
    // shown without an owner; after each row its count and a repaint; at the end the completion
    // text and "<<完了>>" (Finish), then Hide.
    void Start(const std::string &runningText, int rows);
    void Step(int rowsDone);
    void Finish(const std::string &completionText);
};

// The one progress window, loaded (and centred on the screen) at its first use.
frmProgress &ProgressWindow();
// Unloads it (tests).
void UnloadProgressWindow();
