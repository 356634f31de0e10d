// Taking works over from the quality-management database into the constructor open in the
// ledger editor: the window lists that constructor's works (M現場) and makes each selected one a
// work here, with its folder in the constructor's folder and its register row marked as taken
// over (連動FLG 1). The editor opens it only for a constructor that was itself taken over.
#pragma once

#include "platform/ui/ui.h"

#include <QDialog>
#include <QLabel>

#include <string>
#include <vector>

class frmInputGe : public QDialog
{
  public:
    // `openConstructor`: the folder name of the constructor open in the editor (its caption).
    explicit frmInputGe(const std::string &openConstructor, QWidget *parent = nullptr);

    QLabel *lblGenba; // the open constructor
    ui::Grid *SS;     // work name, the constructor's sno, work code; several rows may be selected
    ui::Toolbar *Toolbar1;

    // The list order, kept from one opening to the next while the program runs: 0 ascending
    // work name, 1 descending.
    static inline long ListSortDesc = 0;
    std::vector<int> SelectedRowList;

    void FillWorkList();
    void CollectSelectedRows(int &count);
    void ImportWorks();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Form_Load();
    void SS_DblClick(int col, int row);
    void Toolbar1_ButtonClick(const std::string &key);
    // Takes the work of that code over into constructor `sno`; an entry that cannot be is said
    // and left.
    void ImportWork(long sno, long wcode);
    std::string Cell(int col, int row);

    std::string openConstructor_;
    bool loaded_ = false;
};
