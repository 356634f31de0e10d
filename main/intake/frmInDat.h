// The photo detail window: one photograph of the ledger editor (a slot of the open page or an
// entry of the strip, by DetailPhotoNo) with its eight item texts, its file name and file date in
// the grid, and its picture. Opened modally on a fresh object each time; it reports a save
// through DetailSaved.
#pragma once

#include "main/intake/DetailPhoto.h"

#include <QDialog>

#include <string>

namespace ui
{
class Grid;
class Toolbar;
} // namespace ui

namespace intake
{
class DetailPicturePanel;
}

class frmInDat : public QDialog
{
  public:
    // Shows the photograph of `selection`, the editor's.
    explicit frmInDat(const EditorSelection &selection, QWidget *parent = nullptr);

    // Grid rows: items 1 to 8, a grey separator, the file name and the file date.
    static constexpr int RowFileName = 10;
    static constexpr int RowFileDate = 11;

    ui::Grid *SS;
    ui::Toolbar *Toolbar1;
    intake::DetailPicturePanel *Picture1;
    // 1 once details were saved: the editor refreshes its page and strip after the window.
    long DetailSaved = 0;

    // Fills the grid for the photograph: captions of 表示項目MS, the items as the ledger shows
    // them, the file name and date. Without a photograph the grid keeps what it showed.
    void LoadPhotoDetail();
    void LoadPhotoImage();

  protected:
    void showEvent(QShowEvent *event) override;

  private:
    void Form_Load();
    void Toolbar1_ButtonClick(const std::string &key);
    // Asks, then saves; false when the user cancelled or the save was refused.
    bool AskAndSave();
    bool SavePhotoDetail();
    bool SS_EditEnd(int col, int row, const std::string &text);
    std::filesystem::path PhotoFile() const;

    const EditorSelection &selection_;
    bool loaded_ = false;
    intake::DetailPhoto photo_;
    // The strip photograph's name after this window renamed it; the editor's list still holds
    // the old one until the editor refreshes.
    std::string renamedTo_;
};
