/*
 * Applies page-setup changes to a sheet held in memory: margins, paper and scale, print options,
 * centring, and header or footer text. Each exported entry runs its unguarded worker inside
 * GuardEntry, and each worker finds the book with LookupSheet before writing SheetData fields or
 * 16-bit and double fields of the sheet's SETUP image. An argument equal to kUnchanged leaves its
 * field as stored. Most out-of-range values are replaced by a default, while margins and header
 * text that are too large fail the whole call with errParam before anything is written. Header and
 * footer edits read the stored text back, split it into its parts, replace the parts given and
 * re-encode the result.
 */
#include "engine/workbook/api/PageSetup.h"
#include "engine/workbook/EntryGuard.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/HeaderSections.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/EngineErrors.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// Argument value that leaves a stored setting as it is. SetMargin2 makes no such check; it skips
// any value that is still negative after its -1 defaults.
constexpr int kUnchanged = -2;
// Limit on the combined bytes of the three parts, codes included, checked before any encoding.
constexpr int kMaxHeaderParts = 510;
// Limit on the stored text: bytes in BIFF5/7, where a single byte holds the length, and characters
// in BIFF8.
constexpr int kMaxHeaderText = 255;

// Stores the low 16 bits of `value` at `offset` in the SETUP image; the offset must lie inside
// that image.
void putSetup16(SheetData &sheet, int offset, int value)
{
    wb::PutU16(sheet.setup.data() + offset, static_cast<uint16_t>(value));
}

// The text of a stored HEADER or FOOTER body, as CP932.
std::string headerText(const std::vector<uint8_t> &data, bool biff8)
{
    // A BIFF5/7 body is a length byte and that many bytes, cut to what is present: {5, 'a', 'b'}
    // gives "ab". A BIFF8 body holds a 16-bit character count and an option byte. When the option
    // byte is 1, the characters take two bytes each and are converted to CP932; otherwise they are
    // copied as single bytes. A BIFF8 body under 3 bytes gives empty text.
    if (data.empty())
        return {};
    if (!biff8) {
        const size_t count = std::min<size_t>(data[0], data.size() - 1);
        return std::string(data.begin() + 1, data.begin() + 1 + count);
    }
    if (data.size() < 3)
        return {};
    const size_t available = data.size() - 3;
    if (data[2] == 1) {
        const size_t count = std::min<size_t>(wb::GetU16(data.data()), available / 2);
        std::u16string wide(count, u'\0');
        for (size_t i = 0; i < count; ++i)
            wide[i] = static_cast<char16_t>(wb::GetU16(data.data() + 3 + 2 * i));
        // out is given two bytes per character as room for the conversion, then cut to the length
        // NarrowFromWide returns.
        std::string out(count * 2, '\0');
        out.resize(NarrowFromWide(out.data(), wide.data(), static_cast<int>(count)));
        return out;
    }
    const size_t count = std::min<size_t>(wb::GetU16(data.data()), available);
    return std::string(data.begin() + 3, data.begin() + 3 + count);
}

} // namespace

std::string wb::HeaderFooterText(const std::vector<uint8_t> &data, bool biff8)
{
    return headerText(data, biff8);
}

// Bytes go to whichever part the last &L, &C or &R opened, and text before the first code is kept
// aside for the front of the centre part. A code met twice appends to the same part, so "&Lx&Ly"
// gives left "&Lxy". Only parts whose code appeared are filled, the centre also when there is
// leading text: "ab&Rcd" gives center "&Cab", right "&Rcd" and an empty left.
HeaderSections wb::SplitHeaderSections(const std::string &text)
{
    std::string none, left, center, right;
    bool seenLeft = false, seenCenter = false, seenRight = false;
    std::string *open = &none;
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        // A two-byte CP932 character is copied whole, so its second byte is never examined on its
        // own.
        if (text::cp932CharLength(text, i) == 2) {
            open->append(text, i, 2);
            ++i;
            continue;
        }
        // A '&' as the final byte has no code after it and is kept as a plain byte below.
        if (b == '&' && i + 1 < text.size()) {
            const char code = text[i + 1];
            std::string *next = code == 'L' ? &left : code == 'C' ? &center : code == 'R' ? &right : nullptr;
            if (next != nullptr) {
                open = next;
                (code == 'L' ? seenLeft : code == 'C' ? seenCenter : seenRight) = true;
                ++i;
                continue;
            }
            // Any other code, "&&" included, is two bytes of the open part.
            open->append(text, i, 2);
            ++i;
            continue;
        }
        open->push_back(static_cast<char>(b));
    }
    HeaderSections s;
    if (seenLeft)
        s.left = "&L" + left;
    if (seenCenter || !none.empty())
        s.center = "&C" + none + center;
    if (seenRight)
        s.right = "&R" + right;
    return s;
}

static int SetMargin2EngineUnguarded(int index, int sheetNo, int left, int right, int top, int bottom,
                                     int header, int footer)
{
    BookData *book = nullptr;
    if (const int code = LookupSheet(index, sheetNo, book); code != 0)
        return code;
    // Default margins in millimetres for left, right, top, bottom, header and footer, used where
    // an argument is -1.
    static const int defaults[6] = {20, 20, 25, 25, 13, 13};
    int values[6] = {left, right, top, bottom, header, footer};
    for (int i = 0; i < 6; ++i) {
        // Each value is first cut to a signed 16-bit value, so 65535 becomes -1 and also takes the
        // default.
        values[i] = static_cast<int16_t>(values[i]);
        if (values[i] == -1)
            values[i] = defaults[i];
    }
    // Any value above 1000 rejects the whole call before any margin is written. Negative values
    // other than -1, such as kUnchanged, pass this check and leave that margin as stored.
    if (std::any_of(values, values + 6, [](int v) { return v > 1000; }))
        return EngineCode::errParam;
    SheetData &sheet = book->sheets[sheetNo];
    // Millimetres become inches: a left margin of 20 is stored as 20 / 25.4, about 0.787.
    for (int i = 0; i < 4; ++i)
        if (values[i] >= 0)
            sheet.margins[i] = values[i] / 25.4;
    // The header and footer margins are doubles in the SETUP image, not entries of sheet.margins.
    if (values[4] >= 0)
        wb::PutDouble(sheet.setup.data() + kSetupHeaderMargin, values[4] / 25.4);
    if (values[5] >= 0)
        wb::PutDouble(sheet.setup.data() + kSetupFooterMargin, values[5] / 25.4);
    return 0;
}

int SetMargin2Engine(int index, int sheetNo, int left, int right, int top, int bottom, int header, int footer)
{
    return GuardEntry(
        [&] { return SetMargin2EngineUnguarded(index, sheetNo, left, right, top, bottom, header, footer); });
}

static int SetPageMode2EngineUnguarded(int index, int sheetNo, int orientation, int scale, int fitWidth,
                                       int fitHeight, int paperSize, int quality, int pageStart)
{
    BookData *book = nullptr;
    if (const int code = LookupSheet(index, sheetNo, book); code != 0)
        return code;
    // Out-of-range values get defaults instead of failing the call. A scale of 5 becomes 100, a
    // fit of 0 becomes 1, an orientation other than 0 or 2 becomes 2, a negative first page
    // becomes 1 and a quality outside 0..3 becomes 0. The paper size is stored unchecked.
    if (scale != kUnchanged && (scale < 10 || scale > 400))
        scale = 100;
    if (fitWidth != kUnchanged && (fitWidth < 1 || fitWidth > 32767))
        fitWidth = 1;
    if (fitHeight != kUnchanged && (fitHeight < 1 || fitHeight > 32767))
        fitHeight = 1;
    if (orientation != kUnchanged && orientation != 0 && orientation != 2)
        orientation = 2;
    if (pageStart != kUnchanged && pageStart < 0)
        pageStart = 1;
    if (quality != kUnchanged && (quality < 0 || quality > 3))
        quality = 0;

    SheetData &sheet = book->sheets[sheetNo];
    if (paperSize != kUnchanged)
        putSetup16(sheet, 0, paperSize);
    if (scale != kUnchanged)
        putSetup16(sheet, 2, scale);
    // A first page number other than 1 also turns useFirstPageNumber on; a first page of 1 turns
    // it off.
    if (pageStart != kUnchanged) {
        putSetup16(sheet, 4, pageStart);
        sheet.printOptions.useFirstPageNumber = pageStart != 1 ? 1 : 0;
    }
    if (fitWidth != kUnchanged)
        putSetup16(sheet, 6, fitWidth);
    if (fitHeight != kUnchanged)
        putSetup16(sheet, 8, fitHeight);
    // Orientation goes to the print options rather than into the SETUP image.
    if (orientation != kUnchanged)
        sheet.printOptions.orientation = static_cast<int16_t>(orientation);
    if (quality != kUnchanged) {
        // The quality argument is not stored as given; it indexes this table. A quality of 0
        // stores 0, and 1..3 store -3, -2 and -1.
        static const int stored[4] = {0, -3, -2, -1};
        putSetup16(sheet, 12, stored[quality]);
    }
    return 0;
}

int SetPageMode2Engine(int index, int sheetNo, int orientation, int scale, int fitWidth, int fitHeight,
                       int paperSize, int quality, int pageStart)
{
    return GuardEntry([&] {
        return SetPageMode2EngineUnguarded(index, sheetNo, orientation, scale, fitWidth, fitHeight, paperSize,
                                           quality, pageStart);
    });
}

static int SetSheetModeEngineUnguarded(int index, int sheetNo, int gridLine, int blackWhite, int draft,
                                       int headNo, int comment, int order)
{
    BookData *book = nullptr;
    if (const int code = LookupSheet(index, sheetNo, book); code != 0)
        return code;
    // Out-of-range comment and order values become 0, and -1 for any of the four flags also
    // becomes 0.
    if (comment != kUnchanged && (comment < 0 || comment > 2))
        comment = 0;
    if (order != kUnchanged && (order < 0 || order > 1))
        order = 0;
    for (int *v : {&gridLine, &blackWhite, &draft, &headNo})
        if (*v == -1)
            *v = 0;

    SheetData &sheet = book->sheets[sheetNo];
    PrintOptions &options = sheet.printOptions;
    // The print options become single bits of the SETUP option word, so only 0 and 1 are kept.
    if (order != kUnchanged)
        options.pageOrder = static_cast<int16_t>(order);
    if (blackWhite != kUnchanged)
        options.blackAndWhite = blackWhite != 0 ? 1 : 0;
    if (draft != kUnchanged)
        options.draft = draft != 0 ? 1 : 0;
    // The comment mode is kept both as on/off and as its value 0..2.
    if (comment != kUnchanged) {
        options.notesOn = comment > 0 ? 1 : 0;
        options.notesMode = static_cast<int16_t>(comment);
    }
    // Gridlines and headings are only ever switched on here: 0, like -1, leaves the stored flag as
    // it is.
    if (gridLine == 1)
        sheet.printGridlines = 1;
    if (headNo == 1)
        sheet.printHeaders = 1;
    return 0;
}

int SetSheetModeEngine(int index, int sheetNo, int gridLine, int blackWhite, int draft, int headNo,
                       int comment, int order)
{
    return GuardEntry([&] {
        return SetSheetModeEngineUnguarded(index, sheetNo, gridLine, blackWhite, draft, headNo, comment,
                                           order);
    });
}

// A centre value of 1 sets horizontal centring, 2 sets vertical and 3 sets both. Any other value
// changes nothing, and neither flag is ever cleared.
static int SetPrintCenterEngineUnguarded(int index, int sheetNo, int center)
{
    BookData *book = nullptr;
    if (const int code = LookupSheet(index, sheetNo, book); code != 0)
        return code;
    SheetData &sheet = book->sheets[sheetNo];
    if (center == 1 || center == 3)
        sheet.hCenter = 1;
    if (center == 2 || center == 3)
        sheet.vCenter = 1;
    return 0;
}

int SetPrintCenterEngine(int index, int sheetNo, int center)
{
    return GuardEntry([&] { return SetPrintCenterEngineUnguarded(index, sheetNo, center); });
}

static int SetHeaderFooterEngineUnguarded(int index, int sheetNo, const char *left, const char *center,
                                          const char *right, int mode)
{
    BookData *book = nullptr;
    if (const int code = LookupSheet(index, sheetNo, book); code != 0)
        return code;
    SheetData &sheet = book->sheets[sheetNo];
    // Mode 0 edits the header; any other mode edits the footer.
    std::vector<uint8_t> &data = mode == 0 ? sheet.header : sheet.footer;
    const bool biff8 = book->Biff8();

    // Parts that are not passed keep their stored text: with "&Lold&Cmid" stored and only `left` =
    // "new" given, the result is "&Lnew&Cmid". A part passed as "" becomes its bare code.
    HeaderSections parts = SplitHeaderSections(headerText(data, biff8));
    if (left != nullptr)
        parts.left = std::string("&L") + left;
    if (center != nullptr)
        parts.center = std::string("&C") + center;
    if (right != nullptr)
        parts.right = std::string("&R") + right;
    const size_t total = parts.left.size() + parts.center.size() + parts.right.size();
    if (total > kMaxHeaderParts)
        return EngineCode::errParam;
    // With nothing stored and no part given there is nothing to write, so the stored body stays as
    // it was.
    if (total == 0)
        return 0;

    const std::string text = parts.left + parts.center + parts.right;
    std::vector<uint8_t> body;
    if (!biff8) {
        if (text.size() > kMaxHeaderText)
            return EngineCode::errParam;
        body.push_back(static_cast<uint8_t>(text.size()));
        body.insert(body.end(), text.begin(), text.end());
    } else {
        // Room for two bytes per input byte plus two. EncodeBiff8Text reports the bytes written,
        // the character count, and the byte stored after the count, which headerText reads as the
        // option byte.
        std::vector<uint8_t> chars(text.size() * 2 + 2);
        Biff8TextInfo info;
        const int bytes = EncodeBiff8Text(&info, chars.data(), text.data(), static_cast<int>(text.size()));
        if (info.count > kMaxHeaderText)
            return EngineCode::errParam;
        body.resize(3);
        wb::PutU16(body.data(), info.count);
        body[2] = info.highByte;
        body.insert(body.end(), chars.begin(), chars.begin() + bytes);
    }
    // The body is replaced only here, so a rejected call leaves the stored text intact.
    data = std::move(body);
    return 0;
}

int SetHeaderFooterEngine(int index, int sheetNo, const char *left, const char *center, const char *right,
                          int mode)
{
    return GuardEntry(
        [&] { return SetHeaderFooterEngineUnguarded(index, sheetNo, left, center, right, mode); });
}
