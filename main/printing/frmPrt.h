// The print-site list "台帳印刷": the works of the constructor chosen in the hub, one per work
// folder with a register row, from which the user prints one work's ledger.
#pragma once

#include "main/printing/frmReview.h"

#include "platform/ui/ui.h"

#include <QDialog>

#include <string>

class frmPrt : public QDialog
{
  public:
    // `constructor`: the folder name of the constructor chosen in the hub; `review`: the services
    // of the review window the list opens.
    explicit frmPrt(const std::string &constructor, ReviewServices review = {}, QWidget *parent = nullptr);

    // ---- controls ----
    ui::Grid *SS; // work folder, SNO, KNO
    ui::Toolbar *Toolbar1;

    // The rows the window is designed with; a longer list grows the grid.
    static constexpr int DesignRows = 20;

    void Form_Load();
    void Toolbar1_ButtonClick(const std::string &key);
    // Every row of the grid, listed or not: odd rows in the colour cell (1, 1) was designed
    // with, even rows white, each cell framed in the design's border colour.
    void StripeGrid();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void PrintActiveRow();
    std::string constructor_;
    ReviewServices review_;
    bool loaded_ = false;
};
