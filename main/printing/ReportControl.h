// The members of the report control that the ledger printing calls, each a call that throws the
// control's failure as a RunTimeError (its error number and its message), as the control's
// host receives it. The review window owns one; tests give the window a recording double.
#pragma once

#include "platform/com/ComTypes.h"
#include "platform/imaging/imaging.h"

#include <memory>
#include <string>

class QWidget;

class ReportControl
{
  public:
    virtual ~ReportControl() = default;

    // The control's own window, in which the preview is painted (object mode 1).
    virtual QWidget *Window() = 0;

    virtual void SetFileName(const std::string &path) = 0;
    virtual void StartFile() = 0;
    virtual void PageBegin(const std::string &sheet, const std::string &pages) = 0;
    virtual void PageEnd() = 0;
    // Writes `text` at every place of the template variable `name` as text, also when it begins
    // with "=": a ledger item is never a formula.
    virtual void SetCellText(const std::string &name, const std::string &text) = 0;
    // Places the picture at (x, y) from the variable's first place, scaled to width x height mm.
    virtual void DrawPicture(const std::string &name, const imaging::PaperPicture &picture, double x,
                             double y, double width, double height) = 0;
    virtual void SetOverFit(bool on) = 0;
    virtual void SetViewZoom(long zoom) = 0;
    virtual void SetViewPage(long page) = 0;
    // False when the printer cannot be opened.
    virtual bool SetPrinter(const std::string &printerName) = 0;
    virtual void PreView() = 0;
    // Prints. A print whose jobs a stopped queue took and holds is done, to come out once the
    // queue is started: what the control says of it (UTF-8: the printer stopped, the jobs waiting
    // there, why) is answered; empty for any other print.
    virtual std::string DoPrint(const std::string &documentName, const std::string &pages, long copies) = 0;
    // Writes the output as one workbook at `path`.
    virtual void OutFile(const std::string &path) = 0;
    virtual void OutCancel() = 0;
};

// The report control made by its class identifier as any host makes it, in object mode 1 inside
// `parent`. A control that cannot be made throws.
std::unique_ptr<ReportControl> CreateSheltraControl(QWidget *parent);
// The same control made by its class's own creation function, for a host that carries the engine
// in its own image (the benchmarks, which put a print device of their own in its place).
using ControlCreation = HRESULT (*)(REFIID iid, void **object);
std::unique_ptr<ReportControl> CreateSheltraControl(QWidget *parent, ControlCreation create);
