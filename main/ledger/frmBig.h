// The enlarged view of one strip photograph, shown modally while the right button is held on
// a strip cell: it reads the photograph from the open editor's strip list through
// CurrentWorkSource, so it needs nothing of the editor's window.
#pragma once

#include "main/core/EditorSelection.h"
#include "platform/ui/PictureBox.h"

#include <QDialog>

class QLabel;
class QTimer;

class frmBig : public QDialog
{
  public:
    // Shows the strip photograph of `selection`'s DetailPhotoNo.
    explicit frmBig(const EditorSelection &selection, QWidget *parent = nullptr);

    ui::PictureBox *Picture;
    QLabel *Label1;

    void Form_Load();
    // The view closes once the right button is no longer held; the window checks the buttons
    // itself, since the release goes to the cell that was pressed.
    void WatchButtons(Qt::MouseButtons held);

  protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

  private:
    const EditorSelection &selection_;
    QTimer *watch_;
};
