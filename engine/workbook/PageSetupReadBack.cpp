// Read-back of a sheet's page setup: paper, scale, orientation, margins, print modes, printer
// settings, header and footer. Each getter walks the sheet from its BOF to the record that ends
// the page-setup block and keeps no state.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/ReadBackWalk.h"
#include "engine/workbook/SheetReader.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/ReadBack.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// The four margin opcodes run consecutively for left, right, top and bottom, so opcode -
// kLeftMargin indexes SetupBlock::margins. The other constants mark the gridline, heading and
// centring records.
constexpr uint16_t kLeftMargin = 0x0026;
constexpr uint16_t kBottomMargin = 0x0029;
constexpr uint16_t kPrintHeaders = 0x002A;
constexpr uint16_t kPrintGridlines = 0x002B;
constexpr uint16_t kHCenter = 0x0083;
constexpr uint16_t kVCenter = 0x0084;

// Inches to whole millimetres. Rounded, not truncated: 13 mm stored as 13 / 25.4 inches must
// read back as 13, not 12.
int32_t Millimetres(double inches)
{
    // A NaN, or a size of a million millimetres or more, fails this test and reads back as 0.
    const double mm = inches * 25.4;
    if (!(std::fabs(mm) < 1e6))
        return 0;
    return int32_t(std::lround(mm));
}

// The four margins (left, right, top, bottom, mm) met before SETUP, and SETUP itself.
struct SetupBlock {
    // -1 marks a margin that no record gave; ReadSetupBlock then fills in the default.
    int32_t margins[4] = {-1, -1, -1, -1};
    bool hasSetup = false;
    // The 34 bytes of the first full-length SETUP record. fitToPage comes from the 0x100 bit of
    // the last WSBOOL met.
    uint8_t setup[34] = {};
    int32_t fitToPage = 0;
};

// The records that hold a sheet's rows and cells.
bool IsRowOrCell(uint16_t opcode)
{
    // The first of these records ends every setup walk, since the page-setup records stand before
    // the cells.
    switch (opcode) {
    case op::kRow:
    case op::kBlank:
    case op::kNumber:
    case op::kLabel:
    case op::kLabelSst:
    case op::kRString:
    case op::kRk:
    case op::kMulRk:
    case op::kMulBlank:
    case op::kBoolErr:
    case op::kFormula:
    case op::kOldFormula:
    case op::kDbCell:
        return true;
    default:
        return false;
    }
}

// Walks a sheet's page-setup records. The spreadsheet program's books and the engine's own hold
// them before DEFCOLWIDTH (and COLINFO when `colInfoEnds`), and the walk ends there once SETUP
// was met; other writers store SETUP and the margins after the column widths, and then the walk
// goes on to the sheet's first row or cell. `visit(opcode, length, body, afterColumns)` answers
// true to stop.
template <typename Visit> void WalkSetupRecords(BookData &book, int sheet, bool colInfoEnds, Visit visit)
{
    // DEFCOLWIDTH, and COLINFO when asked, are never passed to `visit`. They mark the rest of the
    // walk as coming after the columns, and they stop it only if a full-length SETUP came earlier;
    // a SETUP shorter than 34 bytes does not count as met.
    bool afterColumns = false, setupMet = false;
    WalkReadSheet(book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b, int32_t) {
        if (IsRowOrCell(opcode))
            return true;
        if (opcode == op::kDefColWidth || (colInfoEnds && opcode == op::kColInfo)) {
            afterColumns = true;
            return setupMet;
        }
        setupMet = setupMet || (opcode == op::kSetup && length >= 34);
        return visit(opcode, length, b, afterColumns);
    });
}

// Walks to SETUP and, when the block stands after the column widths, on to the sheet's cells.
SetupBlock ReadSetupBlock(BookData &book, int sheet, bool colInfoEnds)
{
    SetupBlock block;
    // Later margin records overwrite earlier ones, and only the first full-length SETUP is kept.
    // Meeting SETUP before the column widths ends the walk; after them the walk goes on, so
    // margins stored after SETUP are still read.
    auto take = [&](uint16_t opcode, uint16_t length, const uint8_t *b, bool afterColumns) {
        if (opcode >= kLeftMargin && opcode <= kBottomMargin && length >= 8)
            block.margins[opcode - kLeftMargin] = Millimetres(GetDouble(b));
        else if (opcode == op::kWsBool && length >= 2)
            block.fitToPage = (GetU16(b) & 0x100) ? 1 : 0;
        else if (opcode == op::kSetup && length >= 34 && !block.hasSetup) {
            block.hasSetup = true;
            std::memcpy(block.setup, b, 34);
            return !afterColumns;
        }
        return false;
    };
    WalkSetupRecords(book, sheet, colInfoEnds, take);
    // Default margins in millimetres for left, right, top and bottom, the same as the ones
    // SetMargin2Engine uses.
    static const int32_t defaults[4] = {20, 20, 25, 25};
    for (int i = 0; i < 4; ++i)
        if (block.margins[i] < 0)
            block.margins[i] = defaults[i];
    return block;
}

EngineRect MarginRect(const SetupBlock &block)
{
    // Puts left, top, right and bottom in that order, taken from the stored left, right, top,
    // bottom order.
    return EngineRect{block.margins[0], block.margins[2], block.margins[1], block.margins[3]};
}

// Writes through an out-pointer only when the caller passed one.
template <typename T> void Put(T *out, T value)
{
    if (out)
        *out = value;
}

} // namespace

// Stops at COLINFO as well as at DEFCOLWIDTH. Without SETUP it returns -1 and writes nothing. When
// the option word has its 4 bit set, paper 9 and scale 100 are reported instead of the stored
// words. `options` gets the option word's 2 bit, so it is 0 or 2.
int GetPageModeEngine(int index, int sheet, int32_t *paperSize, int32_t *scale, int32_t *options,
                      EngineRect *margins)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        const SetupBlock block = ReadSetupBlock(*book, sheet, true);
        if (!block.hasSetup)
            return -1;
        Put(margins, MarginRect(block));
        const uint16_t o = GetU16(block.setup + 10);
        const bool invalid = o & 4;
        Put(paperSize, invalid ? 9 : int32_t(GetU16(block.setup)));
        Put(scale, invalid ? 100 : int32_t(GetU16(block.setup + 2)));
        Put(options, int32_t(o & 2));
        return 0;
    });
}

// Walks past COLINFO and stops only at DEFCOLWIDTH. fitToPage is written before the SETUP check,
// so it is set even when -1 is returned. With the option word's 4 bit set, paper, scale, quality
// and orientation come back as 9, 100, 0 and 2. The first page and the fit sizes are always read
// as stored, as signed 16-bit values.
int GetPageMode2Engine(int index, int sheet, int32_t *orientation, int32_t *scale, int32_t *fitWidth,
                       int32_t *fitHeight, int32_t *paperSize, int32_t *quality, int32_t *firstPage,
                       int32_t *fitToPage)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        const SetupBlock block = ReadSetupBlock(*book, sheet, false);
        Put(fitToPage, block.fitToPage);
        if (!block.hasSetup)
            return -1;
        const uint8_t *s = block.setup;
        const uint16_t o = GetU16(s + 10);
        const bool invalid = o & 4;
        Put(paperSize, invalid ? 9 : int32_t(GetU16(s)));
        Put(scale, invalid ? 100 : int32_t(GetU16(s + 2)));
        Put(quality, invalid ? 0 : int32_t(GetI16(s + 12)));
        Put(orientation, invalid ? 2 : int32_t(o & 2));
        Put(firstPage, int32_t(GetI16(s + 4)));
        Put(fitWidth, int32_t(GetI16(s + 6)));
        Put(fitHeight, int32_t(GetI16(s + 8)));
        return 0;
    });
}

// The header and footer margins are the SETUP doubles at offsets 16 and 24, the same offsets
// SetMargin2Engine writes. They are rounded to millimetres and cut to 16 bits.
int GetMarginEngine(int index, int sheet, EngineRect *margins, int16_t *header, int16_t *footer)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        const SetupBlock block = ReadSetupBlock(*book, sheet, true);
        if (!block.hasSetup)
            return -1;
        Put(margins, MarginRect(block));
        Put(header, int16_t(Millimetres(GetDouble(block.setup + 16))));
        Put(footer, int16_t(Millimetres(GetDouble(block.setup + 24))));
        return 0;
    });
}

// Each output stays untouched when its record is absent, and the result is 0 even when there is no
// SETUP. The option-word outputs and `center` are written at each full-length SETUP met, and
// `center` holds the centring summed from the records met before that SETUP.
int GetSheetModeEngine(int index, int sheet, int32_t *gridLine, int32_t *blackWhite, int32_t *draft,
                       int32_t *headNo, int32_t *comment, int32_t *order, int32_t *center)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        int32_t centring = 0;
        const bool biff8 = book->Biff8();
        WalkSetupRecords(*book, sheet, false, [&](uint16_t opcode, uint16_t length, const uint8_t *b, bool) {
            if (length < 2)
                return false;
            const int value = GetU16(b);
            switch (opcode) {
            case kPrintGridlines:
                Put(gridLine, int32_t(value));
                break;
            case kPrintHeaders:
                Put(headNo, int32_t(value));
                break;
            case kHCenter:
                // Horizontal centring adds its stored value, and vertical centring adds 2 when it
                // is on. Both on therefore give 3, the value SetPrintCenterEngine accepts for
                // both.
                centring += value;
                break;
            case kVCenter:
                centring += value == 1 ? 2 : 0;
                break;
            case op::kSetup:
                if (length >= 34) {
                    const uint16_t o = GetU16(b + 10);
                    Put(order, int32_t(o & 1));
                    Put(blackWhite, int32_t((o >> 3) & 1));
                    Put(draft, int32_t((o >> 4) & 1));
                    const int notes = (o >> 5) & 1;
                    // BIFF5/7 reports the notes bit as 0 or 1. In BIFF8 with notes on, the 0x200
                    // bit gives 1 and its absence gives 2: an option word of 0x0220 gives 1, and
                    // 0x0020 gives 2.
                    Put(comment, int32_t(!biff8 || !notes ? notes : ((o & 0x200) ? 1 : 2)));
                    Put(center, centring);
                }
                break;
            default:
                break;
            }
            return false;
        });
        return 0;
    });
}

// Length and width start at 0 and are set only from the first PLS record before SETUP whose field
// mask has both the 4 and 8 bits. formName is written only when the mask has 0x10000, and is
// otherwise left as passed. A PLS too short to hold the mask ends the walk. The form name is 32
// characters, read as two-byte characters in BIFF8 and cut at its first NUL; up to 64 bytes plus a
// NUL are copied, so `formName` needs 65 bytes.
int GetPaperSizeEngine(int index, int sheet, int16_t *length, int16_t *width, char *formName)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        Put(length, int16_t(0));
        Put(width, int16_t(0));
        const bool biff8 = book->Biff8();
        // Offsets inside the PLS data (2 bytes of environment, then the DEVMODE).
        const int fields = biff8 ? 74 : 42, paperLength = biff8 ? 82 : 50, form = biff8 ? 104 : 72;
        WalkReadSheet(*book, sheet, [&](uint16_t opcode, uint16_t size, const uint8_t *b, int32_t) {
            if (opcode == op::kSetup)
                return true;
            if (opcode != op::kPls)
                return false;
            if (size < fields + 4)
                return true;
            const uint32_t mask = GetU32(b + fields);
            if ((mask & 0x0C) == 0x0C && size >= paperLength + 4) {
                Put(length, GetI16(b + paperLength));
                Put(width, GetI16(b + paperLength + 2));
            }
            if ((mask & 0x10000) && formName && size >= form + (biff8 ? 64 : 32)) {
                std::string name = biff8 ? ReadBiff8Chars(b + form, 32, 1, 64)
                                         : std::string(reinterpret_cast<const char *>(b + form), 32);
                name.resize(std::strlen(name.c_str()));
                const size_t n = std::min<size_t>(name.size(), 64);
                std::memcpy(formName, name.data(), n);
                formName[n] = '\0';
            }
            return true;
        });
        return 0;
    });
}

// Both buffers are taken to hold kBuffer bytes, and each starts empty. Every HEADER and FOOTER
// before SETUP is read, a later one overwriting an earlier one; records after SETUP are not seen.
// An empty record is skipped, and a BIFF8 record under 3 bytes writes empty text.
int GetHeadFootEngine(int index, int sheet, char *header, char *footer)
{
    return GuardEntry([&] {
        BookData *book = nullptr;
        if (const int rc = LookupReadSheet(index, sheet, book))
            return rc;
        constexpr int kBuffer = 513;
        if (header)
            header[0] = '\0';
        if (footer)
            footer[0] = '\0';
        const bool biff8 = book->Biff8();
        WalkReadSheet(*book, sheet, [&](uint16_t opcode, uint16_t length, const uint8_t *b, int32_t) {
            if (opcode == op::kSetup)
                return true;
            char *out = opcode == op::kHeader ? header : opcode == op::kFooter ? footer : nullptr;
            if (!out || length == 0)
                return false;
            std::string text;
            // A BIFF8 body gives a character count, an option byte and the characters; a BIFF5/7
            // body gives a length byte, cut to the bytes present.
            if (biff8 && length >= 3)
                text = ReadBiff8Chars(b + 3, GetU16(b), b[2], length - 3);
            else if (!biff8)
                text.assign(reinterpret_cast<const char *>(b + 1), std::min<size_t>(b[0], length - 1));
            // The text is cut at the length cp932Prefix allows within 512 bytes, which leaves room
            // for the terminating NUL.
            const size_t n = text::cp932Prefix(text, kBuffer - 1);
            std::memcpy(out, text.data(), n);
            out[n] = '\0';
            return false;
        });
        return 0;
    });
}
