// The print service behind the spreadsheet application's print-outs: each request is one print
// job of the view's printing, over a workbook of the request's sheet alone with the pictures
// pasted on it placed and its first page number and header and footer texts set.
#pragma once

#include "engine/excel/ExcelServer.h"

#include <optional>
#include <string>

namespace sheltra
{

class ViewService;

// How the control's view prints (its print quality, colour mode and duplex, as its IXlsView
// answers them): its print-outs print so too, as the view's own print of the pages would.
struct DeviceValues {
    LONG quality = 0, colour = 0, duplex = 0;
};
// Those of `view`; none without one.
std::optional<DeviceValues> DeviceValuesOf(ViewService *view);

// The service the engine installs while it prints through the application: jobs titled
// `documentName` (CP932; empty: no title) on the request's printer (none named: the default
// one), printed as `device` says (none: as a view of its own prints there). Progress and stops
// belong to the road that asks for the print-outs, so the job shows no progress box of its own. A
// sheet or printer that cannot be had, or a job that fails, is E_FAIL, with why in the thread's
// error information (the printer and the print service's own words, the folder and the system's
// reason a sheet could not be written), as the application's failures say it. A job that a stopped
// queue took and holds prints once the queue is started: it is printed as far as the engine can
// print it (S_OK), and what the queue said of it goes to `held` (UTF-8), which must outlive the
// service.
excel::PrintService ViewPrintService(std::string documentName, std::optional<DeviceValues> device,
                                     std::string &held);

// How many of the pages that `pageText` names sheet `sheetName` (CP932) of the book at `path` has,
// laid out as its print-outs on `printer` (CP932; empty: the default one), printed as `device` says,
// lay it out; -1 when the printer or the sheet cannot be had.
long PrintedPages(const std::string &path, const std::string &sheetName, const std::string &pageText,
                  const std::string &printer, const std::optional<DeviceValues> &device);

} // namespace sheltra
