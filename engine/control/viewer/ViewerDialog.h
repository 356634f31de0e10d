// The engine's own viewer: a modal dialog that shows the view's preview under a row of picture
// buttons (save, print with its printer menu, previous and next page, a page counter, zoom out
// and in, a zoom box) and a status bar (paper, sheet name). It prints through the control's
// OutDoPrint and saves through its OutFile, as a host of the control would; and the print
// settings dialog it opens before printing.
#pragma once

#include <QDialog>
#include <QPointer>

#include <string>
#include <vector>

class QComboBox;
class QLineEdit;
class QRadioButton;
class QCheckBox;
class QLabel;
class QPushButton;

namespace ui
{
class StatusBar;
}

namespace sheltra
{

class BitmapButton;
class ControlView;
struct ViewerGeometry;

// Runs the viewer dialog over `owner` until it closes; the view registers its window meanwhile.
void RunViewerDialog(ControlView &view, QWidget *owner, int zoom, int page, const ViewerGeometry &rect,
                     const std::u16string &caption);

// The dialog's item numbers, which its widgets carry as object names ("224" and so on) for tests.
enum ViewerItem {
    kItemNext = 204,
    kItemPrevious = 206,
    kItemZoomIn = 207,
    kItemZoomOut = 209,
    kItemPrint = 210,
    kItemZoomBox = 212,
    kItemNarrowZoom = 215,
    kItemNarrowPrint = 218,
    kItemPageCounter = 221,
    kItemSave = 224,
    kItemStatusBar = 234,
    kCommandProperties = 5000,
    kCommandPrintSettings = 5001,
    kCommandFirstPrinter = 5010,
    kMenuPrinters = 30,
};

class ViewerDialog : public QDialog
{
  public:
    ViewerDialog(ControlView &view, QWidget *owner, int zoom, int page, const ViewerGeometry &rect,
                 const std::u16string &caption);
    ~ViewerDialog() override;

    // A command as the dialog's items and menus send it.
    void Command(int item);

    int PageShown() const { return pageShown_; }
    int PageCount() const { return pageCount_; }
    const std::vector<std::string> &Printers() const { return printers_; }
    int SelectedPrinter() const { return selected_; }

  protected:
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

  private:
    void GoToPage(int n);
    void ApplyZoom(int a);
    void PageCounterLeft();
    void ZoomBoxLeft();
    void PrintMenu();
    void SaveAsWorkbook();
    void SelectFromMenu(int index);
    void FollowViewPrinter();
    void End();
    BitmapButton *Button(int item);

    ControlView &view_;
    int zoomApplied_;
    int pageShown_ = 0;
    int pageCount_ = 0;
    bool counterFocusedLast_ = false;
    bool zoomTyped_ = false;
    int selected_ = -1;
    std::vector<std::string> printers_;
    std::vector<BitmapButton *> buttons_;
    QLineEdit *counter_ = nullptr;
    QComboBox *zoomBox_ = nullptr;
    QWidget *pane_ = nullptr;
    ui::StatusBar *status_ = nullptr;
    int buttonHeight_ = 21;
    bool ended_ = false;
};

class PrintSettingsDialog : public QDialog
{
  public:
    PrintSettingsDialog(ControlView &view, QWidget *owner);
    // Prints as the dialog is set (the dialog is closed first).
    void Print();

  private:
    void ChoosePrinter();
    int Copies() const;

    ControlView &view_;
    std::string pageText_;
    QRadioButton *all_, *shown_, *select_;
    QLineEdit *pages_, *copies_;
    QLabel *printer_;
    QCheckBox *excel_;
};

} // namespace sheltra
