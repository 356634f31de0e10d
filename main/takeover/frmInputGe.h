// Taking works over from the quality-management database into the constructor open in the
// ledger editor: the window lists that constructor's works (M現場) and makes each selected one a
// work here, with its folder in the constructor's folder and its register row marked as taken
// over (連動FLG 1). The editor opens it only for a constructor that was itself taken over.
#pragma once

#include "main/takeover/TakeOverWindow.h"

#include <QLabel>

#include <string>

// The grid SS lists work name, the constructor's sno and work code.
class frmInputGe : public TakeOverWindow
{
  public:
    // `openConstructor`: the folder name of the constructor open in the editor (its caption).
    explicit frmInputGe(const std::string &openConstructor, QWidget *parent = nullptr);

    QLabel *lblGenba; // the open constructor

    // The list order, kept from one opening to the next while the program runs: 0 ascending
    // work name, 1 descending.
    static inline long ListSortDesc = 0;

    // 1 once a take-over has started in the window, 0 after its END or an empty selection: the
    // editor builds its tree again after a take-over.
    long QcImportMode = 0;

    void FillWorkList();
    void ImportWorks();

  protected:
    void FillList() override { FillWorkList(); }

  private:
    void SS_DblClick(int col, int row);
    void Toolbar1_ButtonClick(const std::string &key);
    // Takes the work of that code over into constructor `sno`; an entry that cannot be is said
    // and left.
    void ImportWork(long sno, long wcode);

    std::string openConstructor_;
};
