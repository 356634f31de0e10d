// The record numbers of the workbook streams and the field offsets inside the record bodies the
// engine interprets, named once so that readers and writers of a record agree.
#pragma once

#include <cstdint>

namespace wb
{

// Record numbers.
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
constexpr uint16_t kDateMode = 0x0022;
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
constexpr uint16_t kObProj = 0x00D3;     // the book carries a VBA project
constexpr uint16_t kObNoMacros = 0x01BD; // ... which holds no macros
} // namespace op

// Field offsets in record bodies (bytes from the start of the body).
namespace field
{
// Every cell record (BLANK, NUMBER, LABEL, LABELSST, RK, BOOLERR, FORMULA) starts alike.
constexpr int kCellRow = 0;
constexpr int kCellColumn = 2;
constexpr int kCellXf = 4;
constexpr int kCellHeader = 6;
// NUMBER, RK, BOOLERR and a FORMULA's cached result; LABELSST's string index.
constexpr int kCellValue = 6;
// LABEL: character count, then (BIFF8) the option byte and the characters.
constexpr int kLabelCount = 6;
constexpr int kLabelBiff5Chars = 8;
constexpr int kLabelBiff8Options = 8;
constexpr int kLabelBiff8Chars = 9;
// FORMULA.
constexpr int kFormulaResultMarker = 12; // 0xFFFF: the result is not a number
constexpr int kFormulaOptions = 14;
constexpr int kFormulaChain = 16;
constexpr int kFormulaTokenLength = 20;
constexpr int kFormulaTokens = 22;
constexpr int kFormulaHeader = 22;
constexpr uint16_t kFormulaSharedBit = 0x0008;
// STRING (a formula's text result): count, then (BIFF8) the option byte and the characters.
constexpr int kStringCount = 0;
constexpr int kStringBiff5Chars = 2;
constexpr int kStringBiff8Options = 2;
constexpr int kStringBiff8Chars = 3;
// SHRFMLA.
constexpr int kSharedFirstRow = 0;
constexpr int kSharedLastRow = 2;
constexpr int kSharedFirstColumn = 4;
constexpr int kSharedTokenLength = 8;
constexpr int kSharedTokens = 10;
// MULRK and MULBLANK: row, first column, entries, last column in the last two bytes.
constexpr int kMultipleRow = 0;
constexpr int kMultipleFirstColumn = 2;
constexpr int kMultipleEntries = 4;
// ROW.
constexpr int kRowNumber = 0;
constexpr int kRowFirstColumn = 2;
constexpr int kRowLastColumnPlusOne = 4;
constexpr int kRowHeight = 6;
// In the height field: the row has the sheet's default height, whatever the rest of the field says.
constexpr uint16_t kRowDefaultHeight = 0x8000;
constexpr int kRowOptions = 12;
constexpr uint16_t kRowHidden = 0x0020;
// COLINFO.
constexpr int kColFirst = 0;
constexpr int kColLast = 2;
constexpr int kColWidth = 4;
constexpr int kColXf = 6;
constexpr int kColOptions = 8;
// DEFAULTROWHEIGHT.
constexpr int kDefaultRowOptions = 0;
constexpr int kDefaultRowHeightTwips = 2;
// BOUNDSHEET: stream offset of the sheet's BOF, visibility and type, name.
constexpr int kBoundSheetOffset = 0;
constexpr int kBoundSheetOptions = 4;
constexpr int kBoundSheetName = 6;
// SETUP.
constexpr int kSetupOptions = 10;
} // namespace field

} // namespace wb
