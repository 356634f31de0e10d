// The window the add-in's install shows while the spreadsheet application registers the add-in:
// the engine's picture and "ExcelにVendrakeのアドインを登録中です。", centred on the screen. It
// stands for as long as the object lives. Without a widget application there is no window.
#pragma once

#include <QDialog>
#include <QPointer>

namespace sheltra
{

class AddInWaitDialog
{
  public:
    // Made over the active window, shown and painted before the long work starts.
    AddInWaitDialog();
    ~AddInWaitDialog();
    AddInWaitDialog(const AddInWaitDialog &) = delete;
    AddInWaitDialog &operator=(const AddInWaitDialog &) = delete;

  private:
    QPointer<QDialog> dialog_;
};

} // namespace sheltra
