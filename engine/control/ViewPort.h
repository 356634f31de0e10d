// What the control asks of its view beyond IXlsView, and of the output through Excel; and the
// stand-ins that answer until the view and the Excel link are built. The stand-in view keeps
// the settings the host gives it but has no printer: preview, print and SetPrinter report
// errNotPrinter (213). The stand-in Excel output reports errNotExcel (202).
#pragma once

#include "engine/control/DispatchObject.h"

#include <string>

namespace sheltra
{

class ViewService
{
  public:
    virtual ~ViewService() = default;
    virtual IXlsView *Interface() = 0; // the control's own pointer, no reference added
    virtual bool HasPrinter() = 0;
    // -1: discard the previous output's canvas items; n >= 0: the view sheet of page n starts.
    virtual void PrepareOutput(int page) = 0;
    virtual void ClearSheets() = 0;
    virtual void AddViewSheet(const std::string &path, const std::string &sheet, int index,
                              const std::string &pageText) = 0;
    virtual void FinishSheets() = 0;
    virtual int GetCanvasCount() = 0;
    virtual int GetCopies() = 0;
    virtual void Close() = 0;
    virtual LONG GetZoomPercent() = 0;
};

class ExcelOutput
{
  public:
    virtual ~ExcelOutput() = default;
    // Makes the workbook of the current output into `saveCopy`: an error number.
    virtual int MakeExcelFile(const std::string &caption, LONG fileType, const std::string &saveCopy) = 0;
    // Prints or saves through Excel: an error number.
    virtual int OutputThroughExcel(const std::string &caption, bool print) = 0;
};

// Both made with one reference held by the caller (Release ends them).
ViewService *CreateStandInView();
ExcelOutput *CreateStandInExcel();

} // namespace sheltra
