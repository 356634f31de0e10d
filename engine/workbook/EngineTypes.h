// Small shared vocabulary of the workbook engine: limits, little-endian access to record
// bodies, the opcodes several files need, and the sheet directory entry of a read workbook.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace wb
{

constexpr int kBookSlots = 32;           // books open at once in one process
constexpr int kMaxRecordBody = 8224;     // longest record body any reader accepts
constexpr int kBookRecordBuffer = 10240; // the book's buffer for assembling bodies
constexpr int kMaxSheets = 255;
constexpr int kMaxTextBoxes = 1024; // text-box variable flags per sheet
constexpr int kMaxSheetNameChars = 32;
constexpr int kTemplateCopySheets = 30000; // sheet counts above this mean "no default records"
constexpr int kExternSheetCopySize = 1538; // count u16 + 256 six-byte entries

inline uint16_t GetU16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline int16_t GetI16(const uint8_t *p)
{
    return int16_t(GetU16(p));
}
inline uint32_t GetU32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void PutU16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline void PutU32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
inline double GetDouble(const uint8_t *p)
{
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | p[i];
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
}
inline void PutDouble(uint8_t *p, double d)
{
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int i = 0; i < 8; ++i)
        p[i] = uint8_t(bits >> (8 * i));
}

// Record opcodes used by more than one file of the engine.
namespace op
{
constexpr uint16_t kDimensions = 0x0200;
constexpr uint16_t kBlank = 0x0201;
constexpr uint16_t kNumber = 0x0203;
constexpr uint16_t kLabel = 0x0204;
constexpr uint16_t kBoolErr = 0x0205;
constexpr uint16_t kFormula = 0x0006;
constexpr uint16_t kString = 0x0207;
constexpr uint16_t kRow = 0x0208;
constexpr uint16_t kBof = 0x0809;
constexpr uint16_t kIndex = 0x020B;
constexpr uint16_t kArray = 0x0221;
constexpr uint16_t kDefaultRowHeight = 0x0225;
constexpr uint16_t kWindow2 = 0x023E;
constexpr uint16_t kRk = 0x027E;
constexpr uint16_t kStyle = 0x0293;
constexpr uint16_t kFormat = 0x041E;
constexpr uint16_t kShrFmla = 0x04BC;
constexpr uint16_t kEof = 0x000A;
constexpr uint16_t kExternCount = 0x0016;
constexpr uint16_t kExternSheet = 0x0017;
constexpr uint16_t kName = 0x0018;
constexpr uint16_t kExternName = 0x0023;
constexpr uint16_t kFilePass = 0x002F;
constexpr uint16_t kFont = 0x0031;
constexpr uint16_t kContinue = 0x003C;
constexpr uint16_t kWindow1 = 0x003D;
constexpr uint16_t kPane = 0x0041;
constexpr uint16_t kColInfo = 0x007D;
constexpr uint16_t kBoundSheet = 0x0085;
constexpr uint16_t kPalette = 0x0092;
constexpr uint16_t kFnGroupCount = 0x009C;
constexpr uint16_t kMulRk = 0x00BD;
constexpr uint16_t kMulBlank = 0x00BE;
constexpr uint16_t kDbCell = 0x00D7;
constexpr uint16_t kRString = 0x00D6;
constexpr uint16_t kXf = 0x00E0;
constexpr uint16_t kMergedCells = 0x00E5;
constexpr uint16_t kMsoDrawingGroup = 0x00EB;
constexpr uint16_t kMsoDrawing = 0x00EC;
constexpr uint16_t kSst = 0x00FC;
constexpr uint16_t kLabelSst = 0x00FD;
constexpr uint16_t kExtSst = 0x00FF;
constexpr uint16_t kSupBook = 0x01AE;
constexpr uint16_t kTxo = 0x01B6;
constexpr uint16_t kObj = 0x005D;
constexpr uint16_t kRecalcId = 0x01C1;
constexpr uint16_t kSetup = 0x00A1;
constexpr uint16_t kHeader = 0x0014;
constexpr uint16_t kFooter = 0x0015;
constexpr uint16_t kPls = 0x004D;
constexpr uint16_t kSelection = 0x001D;
constexpr uint16_t kCodeName = 0x01BA;
constexpr uint16_t kGcw = 0x00AB;
constexpr uint16_t kStandardWidth = 0x0099;
constexpr uint16_t kDefColWidth = 0x0055;
constexpr uint16_t kWsBool = 0x0081;
constexpr uint16_t kHCenter = 0x0083;
constexpr uint16_t kVCenter = 0x0084;
constexpr uint16_t kPrintHeaders = 0x002A;
constexpr uint16_t kPrintGridlines = 0x002B;
constexpr uint16_t kLeftMargin = 0x0026;
constexpr uint16_t kRightMargin = 0x0027;
constexpr uint16_t kTopMargin = 0x0028;
constexpr uint16_t kBottomMargin = 0x0029;
constexpr uint16_t kVerticalPageBreaks = 0x001A;
constexpr uint16_t kHorizontalPageBreaks = 0x001B;
// Records a sheet keeps as they stand, sorted into its lists by kind.
constexpr uint16_t kOldFormula = 0x0406; // FORMULA under an older number, current layout
constexpr uint16_t kTable = 0x0236;
constexpr uint16_t kMsoDrawingSelection = 0x00ED;
constexpr uint16_t kNote = 0x001C;
constexpr uint16_t kImData = 0x007F;
constexpr uint16_t kBitmap = 0x00E9;
constexpr uint16_t kCoordList = 0x00A9;
constexpr uint16_t kProtect = 0x0012;
constexpr uint16_t kPassword = 0x0013;
constexpr uint16_t kObjProtect = 0x0063;
constexpr uint16_t kScenProtect = 0x00DD;
constexpr uint16_t kSort = 0x0090;
constexpr uint16_t kAutoFilterInfo = 0x009D;
constexpr uint16_t kLhRecord = 0x0094;
constexpr uint16_t kLabelRanges = 0x015F;
constexpr uint16_t kHLink = 0x01B8;
constexpr uint16_t kDVal = 0x01B2;
constexpr uint16_t kDv = 0x01BE;
} // namespace op

} // namespace wb

// One BOUNDSHEET of a workbook's globals as the pre-scan found it, in file order.
struct SheetDirEntry {
    uint32_t offset = 0;  // stream offset of the sheet's BOF
    uint16_t options = 0; // visibility in the low bits, sheet type in the high byte
    std::string name;     // CP932 bytes
    // The name as the record stores it (BIFF8: count, flags, characters; BIFF5: count,
    // bytes), so that a name the code page cannot hold is written back unchanged.
    std::vector<uint8_t> rawName;
};
