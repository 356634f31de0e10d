// Taking constructors over from the quality-management database: the window lists its
// constructors (M得意先), filtered by the beginning of their reading, and makes each selected
// one a constructor here, with its folder under the photo root and its register row marked as
// taken over (連動FLG 1).
#pragma once

#include "platform/db/db.h"
#include "platform/ui/ui.h"

#include <QDialog>
#include <QLabel>

#include <string>
#include <vector>

class frmInputCo : public QDialog
{
  public:
    explicit frmInputCo(QWidget *parent = nullptr);

    QLabel *Label1;
    ui::TextBox *imYomigana; // the beginning of the readings listed
    ui::Grid *SS;            // name, code; several rows may be selected
    ui::Toolbar *Toolbar1;

    // The list order, kept from one opening to the next while the program runs: 0 ascending
    // reading, 1 descending.
    static inline long ListSortDesc = 0;
    std::vector<int> SelectedRowList;

    void FillConstructorList();
    void CollectSelectedRows(int &count);
    void ImportConstructors();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Form_Load();
    void imYomigana_Change();
    void SS_DblClick(int col, int row);
    void Toolbar1_ButtonClick(const std::string &key);
    // Takes the constructor of that code over; an entry that cannot be is said and left.
    void ImportConstructor(long code);
    bool loaded_ = false;
};
