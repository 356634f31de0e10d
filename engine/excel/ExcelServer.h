// The spreadsheet application this engine serves in process: the class that "Excel.Application"
// names, its objects (application, workbooks, workbook, sheets, sheet, shapes, shape, range,
// styles, page setup) reached late-bound by name, and the two services the layers above install:
// the picture clipboard a paste reads and the print service a print-out hands its pages to.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/ComObject.h"
#include "platform/com/ComTypes.h"

namespace excel
{

// The application class id and the names a registry gives it.
inline constexpr GUID CLSID_ExcelApplication = {
    0x00024500, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
inline constexpr const char *kProgId = "Excel.Application";
inline constexpr const char *kVersionedProgId = "Excel.Application.8";
// The version text the application reports: the road of a spreadsheet program of 1997.
inline constexpr const char *kVersion = "8.0";

// File formats SaveAs takes: the BIFF8 workbook, and the file holding the book in both forms
// (BIFF8 "Workbook" with pictures, BIFF5 "Book" without them).
inline constexpr long kNormalFormat = -4143;
inline constexpr long kDualFormat = 39;

ComModule &Module();
// Makes an application object answering `iid` (the class factory's creation function).
HRESULT CreateApplication(REFIID iid, void **object);

// A picture put on a sheet by a paste: its bytes (JPEG or PNG, kept as they came), the cell it
// was pasted at (1-based) and its offsets from that cell's corner and its size, in points.
struct PastedPicture {
    std::vector<uint8_t> bytes;
    long column = 1, row = 1;
    double left = 0, top = 0, width = 0, height = 0;
    bool keepAspect = true;
};

// The picture on the clipboard: bytes and natural size in points; false when it holds none.
// Without a reader installed, a paste reads the thread's picture clipboard (platform/win).
// Installed for the calling thread, whose application objects use it.
using PictureClipboardReader =
    std::function<bool(std::vector<uint8_t> &bytes, double &width, double &height)>;
void SetPictureClipboardReader(PictureClipboardReader reader);

// One print-out: the workbook file and sheet (0-based) to print, pages From..To of it (0: from the
// first, to the last), copies, the number the sheet's first page shows (whatever it is, 0 and
// below too), the six header and footer texts (left, centre, right header, then footer; UTF-8;
// empty ones as the sheet has them), the printer (empty: the default one) and the pictures pasted
// on the sheet.
struct PrintRequest {
    std::string path;
    int sheet = 0;
    std::string sheetName; // CP932
    long from = 0, to = 0, copies = 1;
    std::optional<long> firstPageNumber; // none: as the sheet numbers its pages
    std::array<std::string, 6> headersFooters;
    std::array<bool, 6> headerFooterSet{};
    std::string printer;
    std::vector<PastedPicture> pictures;
};
// Prints one request as one job: S_OK, or a failure HRESULT whose cause the service leaves as the
// thread's error information, as the application's own failures leave theirs, for PrintOut's
// caller to read. Set for the calling thread, as the reader is.
using PrintService = std::function<HRESULT(const PrintRequest &request)>;
void SetPrintService(PrintService service);
// The request's sheet alone with its first page number and header and footer texts set, written
// as a BIFF8 workbook at `path` for the printing to read: S_OK, or E_FAIL with why in `why` (when
// given) as SaveBook gives it. The pasted pictures are not in it: the printing places them itself.
HRESULT WritePrintBook(const PrintRequest &request, const std::string &path, std::string *why = nullptr);

} // namespace excel
