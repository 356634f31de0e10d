// The common frame of the small register and search dialogs: a toolbar above two labelled text
// boxes, the name and its reading, with the reading collected as the name is typed.
#pragma once

#include "platform/ui/ui.h"

#include <QDialog>
#include <QLabel>

class RegisterDialog : public QDialog
{
  public:
    RegisterDialog(QWidget *parent, const char *objectName, const char *nameLabel);

    ui::Toolbar *Toolbar1;
    QLabel *Label1;
    QLabel *Label2;

  protected:
    // The two boxes; the dialogs name them as their own.
    ui::TextBox *nameBox_;
    ui::TextBox *readingBox_;

    void showEvent(QShowEvent *event) override;
    // Runs once, when the dialog is first shown.
    virtual void Form_Load() = 0;

  private:
    bool loaded_ = false;
};
