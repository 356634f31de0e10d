// The constructor selection window, the hub of the program: it stays open while the program
// runs and ending it ends the program.
#pragma once

#include <QWidget>

class frmSelectCo : public QWidget {
public:
    explicit frmSelectCo(QWidget *parent = nullptr);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void Form_Load();
    bool loaded_ = false;
};
