// The question of a take-over when the folder of an entry exists already: overwrite this one,
// overwrite this and every later one, or leave it.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>

#include <array>

class frmUpdate : public QDialog
{
  public:
    explicit frmUpdate(QWidget *parent = nullptr);

    QLabel *lblMessage1;
    QLabel *lblSekou; // the constructor folder
    QLabel *lblGenba; // the work folder (empty for a constructor)
    QLabel *lblMessage2;
    std::array<QPushButton *, 3> cmdUpdate; // はい, すべて上書き, いいえ

    // The button pressed: 0 overwrite this one, 1 overwrite all, 2 leave it; -1 while none was.
    long OverwriteAnswer = -1;

    void cmdUpdate_Click(int index);

  protected:
    void showEvent(QShowEvent *event) override;
};
