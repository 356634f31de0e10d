// The rename dialog of a registered constructor: renames its folder and moves every register row
// of the constructor and its works to the new name, with a new reading and change date.
#pragma once

#include "main/hub/RegisterDialog.h"

#include <string>

class frmInEditCo : public RegisterDialog
{
  public:
    // `editCoName`: the folder name of the constructor chosen in the hub, exactly as registered.
    explicit frmInEditCo(const std::string &editCoName, QWidget *parent = nullptr);

    const std::string EditCoName;

    ui::TextBox *imSekou;    // the new name
    ui::TextBox *imFurigana; // the reading

    void EditFolder(std::string &oldName, std::string &newName);

  protected:
    void Form_Load() override;

  private:
    void RenameConstructor();
    // The register number of the constructor being renamed, from the hub's row at load; -2
    // (no register number ever has it) until then.
    long sno_ = -2;
};
