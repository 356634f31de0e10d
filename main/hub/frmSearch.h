// The constructor search dialog: parts of the name and of the reading to look for; each search
// lists its finds in the hub's grid, and the dialog stays open for the next one.
#pragma once

#include "main/hub/RegisterDialog.h"

class frmSearch : public RegisterDialog
{
  public:
    explicit frmSearch(QWidget *parent = nullptr);

    ui::TextBox *imText1; // part of the constructor name
    ui::TextBox *imText2; // part of the reading

  protected:
    void Form_Load() override;
};
