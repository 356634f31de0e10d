// The display-item settings window: edits the eight rows of 表示項目MS that decide how the detail
// items of every photograph are captioned and formatted, and the two print options of the
// ledger printing. Opened modally, on a fresh object each time.
#pragma once

#include <QDialog>

#include <string>

class QCheckBox;

namespace ui
{
class Grid;
class Toolbar;
} // namespace ui

class frmMS : public QDialog
{
  public:
    explicit frmMS(QWidget *parent = nullptr);

    // Colours the rows: even rows white, odd rows the colour the grid was designed with.
    void StripeGrid();
    // Stores the print options and writes the eight rows as the grid shows them. False, with a
    // message and nothing changed, when a row to write is missing from the table.
    bool SaveDisplayItems();

    ui::Grid *SS;
    QCheckBox *checkMS;
    QCheckBox *checkMS1;
    ui::Toolbar *Toolbar1;

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Form_Load();
    void Toolbar1_ButtonClick(const std::string &key);
    bool loaded_ = false;
};
