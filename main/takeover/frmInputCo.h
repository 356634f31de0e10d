// Taking constructors over from the quality-management database: the window lists its
// constructors (M得意先), filtered by the beginning of their reading, and makes each selected
// one a constructor here, with its folder under the photo root and its register row marked as
// taken over (連動FLG 1).
#pragma once

#include "main/takeover/TakeOverWindow.h"

#include <QLabel>

#include <string>

// The grid SS lists name and code.
class frmInputCo : public TakeOverWindow
{
  public:
    explicit frmInputCo(QWidget *parent = nullptr);

    QLabel *Label1;
    ui::TextBox *imYomigana; // the beginning of the readings listed

    // The list order, kept from one opening to the next while the program runs: 0 ascending
    // reading, 1 descending.
    static inline long ListSortDesc = 0;

    // 1 once a take-over has run to its end, 0 from the opening on: the new constructor dialog
    // closes after it.
    long TakeOverDone = 0;

    void FillConstructorList();
    void ImportConstructors();

  protected:
    void Opening() override;
    void FillList() override { FillConstructorList(); }

  private:
    void imYomigana_Change();
    void SS_DblClick(int col, int row);
    void Toolbar1_ButtonClick(const std::string &key);
    // Takes the constructor of that code over; an entry that cannot be is said and left.
    void ImportConstructor(long code);
};
