/*
 * Sets up the search dialog: its OK key runs CO_SEARCH with the two boxes' texts, and END rejects
 * the dialog.
 */
#include "main/hub/frmSearch.h"

#include "main/core/common.h"
#include "main/hub/ConstructorSearch.h"

frmSearch::frmSearch(QWidget *parent) : RegisterDialog(parent, "frmSearch", "施工者名")
{
    setWindowTitle(QString::fromUtf8("検索画面"));
    imText1 = nameBox_;
    imText2 = readingBox_;
    Toolbar1->AddButton("OK", "検索");
    Toolbar1->AddButton("END", "終了");
    Toolbar1->onButtonClick = [this](const std::string &key) {
        RunEventHandler([&] {
            // Both boxes are read at each click, so every search uses what is typed at that
            // moment.
            if (key == "OK")
                CO_SEARCH(imText1->Text(), imText2->Text());
            else if (key == "END")
                reject();
        });
    };
}

void frmSearch::Form_Load()
{
    if (ui::PrevInstance())
        return;
    ui::PlaceAtOneThird(*this);
}
