// The set-up tool's one window: the install path, the backup and intake drives and the
// shortcut box; 確定 makes the installation, 終了 ends the tool.
#pragma once

#include "setup/DriveList.h"

#include <QWidget>

#include <array>
#include <string>

class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;

class Dravel : public QWidget
{
  public:
    explicit Dravel(QWidget *parent = nullptr);

    std::array<QLabel *, 3> Label2;
    QLabel *LblPath;
    QPushButton *cmdRef;
    QListWidget *FilInstall;
    DriveList *DrBck;
    DriveList *DrInput;
    QCheckBox *chkShortcut;
    QPushButton *CmdOk;
    QPushButton *CmdEnd;

    // The folder the tool started in, ending in "/": where the program files are copied from.
    std::string StartDir;

    void Form_Load();
    void cmdRef_Click();
    void DrBck_Change();
    void DrInput_Change();
    void Check_Drive(int list);
    void CmdOk_Click();
    void CmdEnd_Click();
};
