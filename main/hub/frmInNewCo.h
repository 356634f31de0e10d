// The new constructor dialog: the name typed becomes a folder under the photo root and the
// constructor's register row, with the reading collected as the name is typed.
#pragma once

#include "main/hub/RegisterDialog.h"

#include <string>

class frmInNewCo : public RegisterDialog
{
  public:
    explicit frmInNewCo(QWidget *parent = nullptr);

    ui::TextBox *imSekou;    // the constructor name, which becomes the folder name
    ui::TextBox *imFurigana; // its reading

    void NewFolder(std::string &name);

  protected:
    void Form_Load() override;

  private:
    void Toolbar1_ButtonClick(const std::string &key);
    void RegisterConstructor();
};
