// A sheet of a stored workbook copied into a book being built. The source is read the way a
// template is (its globals and the one sheet sorted into lists); every reference the sheet makes
// into its book's tables (font, number format, cell format, colour, string, drawing identifiers)
// is then translated into the target's tables, finding an equal entry before adding one, so that
// a book assembled from a thousand pages of one template holds that template's formats once.
#include "engine/workbook/api/SheetCopy.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CellFormatRecord.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/FontsFormatsParts.h"
#include "engine/workbook/FormulaTokenSize.h"
#include "engine/workbook/HeaderSections.h"
#include "engine/workbook/SheetCopyParts.h"
#include "engine/workbook/SheetReader.h"
#include "engine/workbook/StringTable.h"
#include "engine/workbook/TemplateReader.h"
#include "engine/workbook/WorkbookWriter.h"
#include "engine/workbook/XfTable.h"
#include "engine/workbook/api/CellFormats.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/FontsFormats.h"
#include "engine/workbook/api/PageSetup.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// The colours of palette entries 8..63 in a book without a PALETTE record, as 0x00RRGGBB.
constexpr std::array<uint32_t, 56> kDefaultPalette = {
    0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF, 0x800000, 0x008000,
    0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080, 0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF,
    0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF, 0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000,
    0x008080, 0x0000FF, 0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
    0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696, 0x003366, 0x339966,
    0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333};

// A book's colours 8..63: its PALETTE record over the defaults.
std::array<uint32_t, 56> PaletteOf(const BookData &book)
{
    // Start from the default colours, so any entry the record does not reach keeps its default
    // value.
    std::array<uint32_t, 56> colours = kDefaultPalette;
    const RecordEntry *e = book.PaletteList.First();
    // A missing first entry, a record of another kind, or a body too short for its two-byte count
    // leaves the book on the default palette.
    if (!e || e->opcode != op::kPalette || e->length < 2)
        return colours;
    // The count is the smallest of three bounds: the stated count, the entries that fit after the
    // count word, and 56. For example, a 226-byte body holds (226 - 2) / 4 = 56 entries, so a
    // stated count of 60 still copies only 56.
    const int count = std::min<int>({GetU16(e->Data()), (e->length - 2) / 4, 56});
    for (int i = 0; i < count; ++i) {
        const uint8_t *p = e->Data() + 2 + 4 * i;
        // Each four-byte entry gives red, green and blue in its first three bytes; the fourth byte
        // is not read. Bytes 99 33 66 xx become 0x993366.
        colours[size_t(i)] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    }
    return colours;
}

// Squared distance in RGB space, used only to rank colours, so no square root is taken. The
// largest value, 3 × 255², is 195075 and fits an int. For example, 0xFF0000 against 0x800000 gives
// 127² = 16129.
int ColourDistance(uint32_t a, uint32_t b)
{
    const int dr = int(a >> 16 & 0xFF) - int(b >> 16 & 0xFF);
    const int dg = int(a >> 8 & 0xFF) - int(b >> 8 & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

// Number formats below this are built in, the same in every book.
constexpr int kFirstUserFormat = 164;

// Token kinds a formula may hold and still mean the same on another sheet of another book:
// constants, operators, functions and references to its own sheet. Names, references through
// EXTERNSHEET, shared and array parts and tokens with data behind the formula are left out.
bool TokensStayValid(const uint8_t *tokens, int length)
{
    // Walks the token stream one token at a time, moving ahead by each token's size. A zero-length
    // stream is accepted as it is. One token not in the kept set rejects the whole formula.
    for (int at = 0; at < length;) {
        const uint8_t t = tokens[at];
        bool kept;
        if (t < 0x20) {
            // Below 0x20 only a fixed set of single codes is allowed. Any other code in this
            // range, 0x18 for example, is rejected.
            kept = (t >= 0x03 && t <= 0x17) || t == 0x19 || (t >= 0x1C && t <= 0x1F);
        } else if (t < 0x80) {
            // From 0x20 to 0x7F, only the low five bits pick the token's base kind, and the class
            // bits are ignored. So 0x24, 0x44 and 0x64 all reduce to base 0x04 and are judged
            // alike.
            const int base = t & 0x1F;
            kept = base == 0x01 || base == 0x02 || base == 0x04 || base == 0x05 ||
                   (base >= 0x07 && base <= 0x0D);
        } else {
            // Tokens from 0x80 upward are never kept.
            kept = false;
        }
        // A size is asked for only for kept tokens. A size of zero or less, which includes a token
        // running past `length`, rejects the formula, so `at` never moves beyond the stream.
        const int size = kept ? FormulaTokenSize(tokens + at, length - at, true) : 0;
        if (size <= 0)
            return false;
        at += size;
    }
    return true;
}

// The source of a copy: a stored workbook's globals and the sheets asked for, read into lists.
struct Source {
    // The file stays open next to the book read from it. Shared strings of BIFF8 labels are later
    // fetched through `file.strings`, so the file must outlive every Translation built on this
    // Source.
    CompoundBookFile file;
    BookData book;
};

int LoadSource(const char *path, Source &source)
{
    // A null or empty path, a failed open or an encrypted file all give the same errDontOpen.
    if (!path || !*path || Failed(source.file.OpenRead(path)) || source.file.encrypted)
        return EngineCode::errDontOpen;
    BookData &b = source.book;
    b.biff8 = source.file.biff8 ? 1 : 0;
    b.version = source.file.version;
    b.readOnly = 1;
    b.sheetCount = source.file.sheetCount;
    // One SheetData per sheet is created up front, so LoadSourceSheet can index any valid sheet
    // number without growing the vector.
    b.sheets.resize(size_t(b.sheetCount));
    // Any nonzero result from reading the globals is reported as errDontOpen.
    return ReadGlobalRecords(b, source.file) == 0 ? 0 : EngineCode::errDontOpen;
}

int LoadSourceSheet(Source &source, int sheet)
{
    BookData &b = source.book;
    // The sheet number is checked against the count read from the file before the directory is
    // indexed.
    if (sheet < 0 || sheet >= b.sheetCount)
        return EngineCode::errSheetNo;
    const SheetDirEntry &entry = source.file.sheetDirectory[size_t(sheet)];
    // Texts that look like template variables are values on a page: kept as they are.
    const bool inPlace = InPlaceMode();
    // The caller's in-place mode is saved and put back right after Run, whatever Run returns, so
    // the setting never leaks out of the copy.
    SetInPlaceMode(true);
    SheetReader reader(b, source.file, sheet);
    const int rc = reader.Run(entry.offset);
    SetInPlaceMode(inPlace);
    // The sheet's name comes from the file's sheet directory, not from the sheet's own records.
    b.sheets[size_t(sheet)].name = entry.name;
    // Any reader failure is reported as errMemory1.
    return rc == 0 ? 0 : EngineCode::errMemory1;
}

// The translation of one source book's table references into the target's.
class Translation
{
  public:
    // The source's font and XF entries are gathered into vectors in list order, so a number from a
    // record indexes them directly. Formats are keyed by their own number, the first word of the
    // body; a later entry with the same number replaces an earlier one. The palette is mapped
    // last, before any Xf call can need Colour.
    Translation(int targetIndex, BookData &target, Source &source)
        : targetIndex_(targetIndex), to_(target), from_(source.book), fromFile_(source.file)
    {
        for (const RecordEntry *e = from_.FontList.First(); e; e = e->next)
            fonts_.push_back(e);
        for (const RecordEntry *e = from_.XfList.First(); e; e = e->next)
            xfs_.push_back(e);
        for (const RecordEntry *e = from_.FormatList.First(); e; e = e->next)
            if (e->length >= 2)
                formats_[GetU16(e->Data())] = e;
        AdoptOrMapPalette();
    }

    // The target XF standing for source XF `xf`; negative when the target cannot take it.
    int Xf(int xf)
    {
        // Only results of zero or more are cached. A failed translation is tried again the next
        // time the same XF is asked for.
        if (const auto it = xfMap_.find(xf); it != xfMap_.end())
            return it->second;
        const int mapped = TranslateXf(xf);
        if (mapped >= 0)
            xfMap_[xf] = mapped;
        return mapped;
    }

    // Only palette indexes 8..63 are translated; lower indexes and anything from 64 up pass
    // through unchanged. For example, Colour(10) returns colours_[2], the target index chosen for
    // source colour 10.
    int Colour(int index) const { return index >= 8 && index < 64 ? colours_[size_t(index - 8)] : index; }

    // Text of SST string `index` of the source, as CP932.
    std::string SharedText(int index)
    {
        // Without a string table in the source file, every LABELSST cell copies as empty text.
        if (!fromFile_.strings)
            return {};
        // One buffer for every copy of the thread: a book of a thousand pages would otherwise
        // clear 64 KB a page for texts of a few bytes.
        thread_local std::vector<char> text(65536 + 2);
        // `copied` receives the byte count, so the string is built from that count rather than
        // from a terminator.
        int copied = 0;
        if (fromFile_.strings->GetText(index, text.data(), int(text.size()), copied) != Result::Ok)
            return {};
        return std::string(text.data(), size_t(copied));
    }

    bool Biff8From() const { return from_.Biff8(); }

  private:
    void AdoptOrMapPalette()
    {
        // The source colours are read before any adoption, so they reflect the source's own
        // PALETTE record or the defaults.
        const auto fromColours = PaletteOf(from_);
        // The first page copied into a new book brings its colours; a book that already holds
        // copied formats keeps the colours they were made with.
        if (to_.PaletteList.Empty() && !from_.PaletteList.Empty() && to_.XfAttrList.Empty()) {
            for (const RecordEntry *e = from_.PaletteList.First(); e; e = e->next)
                if (to_.PaletteList.Append(e->opcode, e->length, e->Data()) != Result::Ok)
                    break;
        }
        // The target is read after a possible adoption. On the first page of a new book both
        // arrays are then equal, and every index maps to itself.
        const auto toColours = PaletteOf(to_);
        for (size_t i = 0; i < 56; ++i) {
            // A colour the target holds at the same index keeps that index, even when the same
            // colour also sits elsewhere.
            if (toColours[i] == fromColours[i]) {
                colours_[i] = int(i + 8);
                continue;
            }
            // Otherwise the nearest target colour is chosen. The strict < keeps the lowest index
            // on ties; for example, a missing 0xFE0000 maps to a target 0xFF0000 at distance 1.
            size_t best = 0;
            for (size_t k = 1; k < 56; ++k)
                if (ColourDistance(toColours[k], fromColours[i]) <
                    ColourDistance(toColours[best], fromColours[i]))
                    best = k;
            // The vector position is turned back into a palette index by adding 8.
            colours_[i] = int(best + 8);
        }
    }

    // Font numbers skip 4, so numbers from 4 up sit one place earlier in the list: number 5 is
    // position 4, and number 3 is position 3. An out-of-range number or a record that fails to
    // decode gives font 0 without caching it.
    int Font(int number)
    {
        if (const auto it = fontMap_.find(number); it != fontMap_.end())
            return it->second;
        const int position = number >= 4 ? number - 1 : number;
        if (position < 0 || size_t(position) >= fonts_.size())
            return 0;
        char name[80] = {};
        double height = 0;
        int colour = 0, style = 0, underline = 0;
        const RecordEntry *e = fonts_[size_t(position)];
        if (DecodeFontRecord(e->Data(), e->length, from_.Biff8(), name, int(sizeof name), &height, &colour,
                             &style, &underline) != 0)
            return 0;
        // The font's colour goes through the palette mapping before the target is searched, so
        // fonts that differ only in palette index can still match.
        const int mapped = FindOrAddFont(targetIndex_, name, height, Colour(colour), style, underline);
        // A negative result from the target is passed back and not cached.
        if (mapped < 0)
            return mapped;
        fontMap_[number] = mapped;
        return mapped;
    }

    int Format(int index)
    {
        const auto it = formats_.find(index);
        // Built-in formats have the same number in every book.
        if (it == formats_.end() || index < kFirstUserFormat)
            return index;
        // Each user format is looked up or added in the target once per Translation.
        if (const auto done = formatMap_.find(index); done != formatMap_.end())
            return done->second;
        const RecordEntry *e = it->second;
        const uint8_t *d = e->Data();
        std::string code;
        // BIFF8 bodies hold a character count at offset 2, an options byte at 4 and characters
        // from 5. BIFF5 bodies hold a length byte at 2 and bytes from 3, capped by the body: a
        // stated 10 in an 8-byte body gives 5 bytes.
        if (from_.Biff8()) {
            if (e->length >= 5)
                code = ReadBiff8Chars(d + 5, GetU16(d + 2), d[4], e->length - 5);
        } else if (e->length >= 3) {
            code.assign(reinterpret_cast<const char *>(d + 3), std::min<size_t>(d[2], size_t(e->length - 3)));
        }
        // A format whose text could not be read maps to format 0.
        const int mapped = code.empty() ? 0 : FindOrAddFormat(targetIndex_, code.c_str());
        // Only errMemory1 stops the copy. Any other failure maps the cell to format 0 and is not
        // cached, so it is tried again.
        if (mapped < 0)
            return mapped == EngineCode::errMemory1 ? mapped : 0;
        formatMap_[index] = mapped;
        return mapped;
    }

    int TranslateXf(int xf)
    {
        // The attribute starts from the source flavour's defaults, so fields the record leaves
        // unset keep those values.
        const XfFlavour flavour = FlavourOf(from_);
        XfAttr attr = DefaultXfAttr(flavour);
        // A number outside the source's XF list, or a record that fails to decode, falls back to
        // kDefaultCellXf.
        if (xf < 0 || size_t(xf) >= xfs_.size())
            return kDefaultCellXf;
        const RecordEntry *e = xfs_[size_t(xf)];
        if (DecodeXfRecord(e->Data(), e->length, &attr, from_.Biff8()) != 0)
            return kDefaultCellXf;
        // Font and number format are translated first, because either may add an entry to the
        // target.
        const int font = Font(attr.font);
        const int format = Format(attr.format);
        // When both fail, the font's error is the one returned.
        if (font < 0 || format < 0)
            return font < 0 ? font : format;
        attr.font = int16_t(font);
        attr.format = int16_t(format);
        // All seven colour fields go through the palette mapping; indexes outside 8..63 stay as
        // they are.
        for (int16_t *c : {&attr.topColor, &attr.bottomColor, &attr.leftColor, &attr.rightColor,
                           &attr.patternColor, &attr.backColor, &attr.diagonalColor})
            *c = int16_t(Colour(*c));
        XfRequest keep;
        ResetXfRequest(&keep);
        // For a built-in XF, both the translated attribute and the target's own entry at the same
        // number are merged with the same reset request. If the results are equal, the number is
        // kept and the built-in is not added a second time.
        if (xf < kBuiltInXfCount) {
            XfAttr normal = MergeXfFields(attr, keep, 1, FlavourOf(to_));
            XfAttr own = MergeXfFields(GetXfAttrOf(to_, xf), keep, 1, FlavourOf(to_));
            if (normal == own)
                return xf;
        }
        // Any other XF is merged into the target, which per the file's design finds an equal entry
        // before adding one.
        return MergeXfRequest(to_, attr, keep, 1);
    }

    int targetIndex_;
    BookData &to_;
    BookData &from_;
    CompoundBookFile &fromFile_;
    // Pointers into the source book's lists, valid only as long as the Source they came from.
    std::vector<const RecordEntry *> fonts_, xfs_;
    std::map<int, const RecordEntry *> formats_;
    // Caches keyed by source number. Their values are target numbers, always zero or more.
    std::unordered_map<int, int> xfMap_, fontMap_, formatMap_;
    // colours_[i] is the target palette index for source index i + 8.
    std::array<int, 56> colours_{};
};

// Writes the cells of `from` into `to`, translated.
class CellCopy
{
  public:
    CellCopy(BookData &target, SheetData &to, Translation &translation)
        : target_(target), to_(to), t_(translation)
    {
    }

    // The first cell that returns nonzero stops the copy. Otherwise the result gathered from all
    // writes is returned.
    int Run(const SheetData &from)
    {
        for (const RecordEntry *e = from.CellList.First(); e; e = e->next)
            if (const int rc = Cell(*e); rc != 0)
                return rc;
        return writes_.Result();
    }

  private:
    int Cell(const RecordEntry &e)
    {
        const uint8_t *d = e.Data();
        const int length = e.RecordLength();
        // Records too short to hold row, column and XF are skipped without error.
        if (length < field::kCellHeader)
            return 0;
        const int row = GetU16(d + field::kCellRow);
        const int column = GetU16(d + field::kCellColumn);
        // Cells beyond the target's row limit or past column 255 are dropped silently, with a
        // result of 0.
        if (row >= target_.RowLimit() || column > 255)
            return 0;
        switch (e.opcode) {
        case op::kBlank:
        case op::kNumber:
        case op::kRk:
        case op::kBoolErr:
            // The whole record is copied; Put then rewrites its XF word.
            return Put(e.opcode, std::vector<uint8_t>(d, d + length), row, column, column);
        case op::kMulRk:
        case op::kMulBlank: {
            // Each entry starts with its XF: 6 bytes per entry for MULRK and 2 for MULBLANK. The
            // bound `length - 2` leaves out the record's closing last-column word, so a three-cell
            // MULBLANK rewrites exactly three XFs.
            std::vector<uint8_t> body(d, d + length);
            const int width = e.opcode == op::kMulRk ? 6 : 2;
            for (int at = field::kMultipleEntries; at + width <= length - 2; at += width) {
                const int xf = t_.Xf(GetU16(body.data() + at));
                if (xf < 0)
                    return xf;
                PutU16(body.data() + at, uint16_t(xf));
            }
            // The XFs are already translated, so Put skips these two opcodes, and the record keeps
            // its full column span.
            return Put(e.opcode, std::move(body), row, column, e.LastColumn());
        }
        case op::kLabelSst:
            // A LABELSST needs 10 bytes to hold its four-byte index. The text is fetched from the
            // source table and stored again in the target's form.
            return length >= 10 ? Text(d, t_.SharedText(int(GetU32(d + field::kCellValue)))) : 0;
        case op::kLabel:
        case op::kRString:
            // LABEL and RSTRING keep only their text, so the rich-text runs of an RSTRING are not
            // copied.
            return Text(d, LabelText(d, length));
        case op::kFormula:
            return Formula(e);
        default:
            return 0;
        }
    }

    // BIFF8 text is read with its options byte and bounded by the bytes after the header. BIFF5
    // text is raw bytes, clamped to what the record holds: a stated count of 20 with only 12 bytes
    // present gives 12.
    std::string LabelText(const uint8_t *d, int length) const
    {
        if (length < 8)
            return {};
        const int count = GetU16(d + field::kLabelCount);
        if (t_.Biff8From())
            return length > field::kLabelBiff8Chars
                       ? ReadBiff8Chars(d + field::kLabelBiff8Chars, count, d[field::kLabelBiff8Options],
                                        length - field::kLabelBiff8Chars)
                       : std::string();
        return std::string(reinterpret_cast<const char *>(d + field::kLabelBiff5Chars),
                           size_t(std::clamp(length - field::kLabelBiff5Chars, 0, count)));
    }

    // Stores a cell record whose first six bytes are row, column and the source's XF.
    int Put(uint16_t opcode, std::vector<uint8_t> body, int row, int first, int last,
            const std::vector<uint8_t> &trailer = {})
    {
        // The header's XF is rewritten in place; a negative translation aborts before anything is
        // stored.
        if (opcode != op::kMulRk && opcode != op::kMulBlank) {
            const int xf = t_.Xf(GetU16(body.data() + field::kCellXf));
            if (xf < 0)
                return xf;
            PutU16(body.data() + field::kCellXf, uint16_t(xf));
        }
        const int length = int(body.size());
        // `length` is taken before the trailer is appended, so the stored record keeps its own
        // length while the data it carries also holds the record behind it.
        body.insert(body.end(), trailer.begin(), trailer.end());
        writes_.Take(
            to_.CellList.PutCellRecord(opcode, length, body.data(), row, first, last, 0, int(body.size())));
        // Both ends are passed, so a MULRK or MULBLANK widens the used range to its last column.
        to_.WidenUsedRange(row, first);
        to_.WidenUsedRange(row, last);
        return 0;
    }

    // The first bytes of the source record (row, column, XF) are reused as the header, so Put
    // translates the XF as for any cell.
    int Text(const uint8_t *head, const std::string &text)
    {
        const int row = GetU16(head + field::kCellRow);
        const int column = GetU16(head + field::kCellColumn);
        std::vector<uint8_t> body(head, head + field::kCellHeader);
        if (target_.Biff8()) {
            StringTable *strings = target_.file ? target_.file->strings.get() : nullptr;
            // A missing string table or a failed add is reported as errMemory1.
            if (!strings || Failed(strings->Add(text)))
                return EngineCode::errMemory1;
            body.resize(10);
            // The cell points at the entry just added, as reported by LastIndex.
            PutU32(body.data() + field::kCellValue, uint32_t(strings->LastIndex()));
            return Put(op::kLabelSst, std::move(body), row, column, column);
        }
        // The text is cut to at most 255 bytes on a CP932 character boundary, so a double-byte
        // character is never split.
        const size_t n = text::cp932Prefix(text, 255);
        body.resize(8);
        PutU16(body.data() + field::kLabelCount, uint16_t(n));
        body.insert(body.end(), text.begin(), text.begin() + std::ptrdiff_t(n));
        return Put(op::kLabel, std::move(body), row, column, column);
    }

    int Formula(const RecordEntry &e)
    {
        const uint8_t *d = e.Data();
        const int length = e.RecordLength();
        if (length < field::kFormulaHeader)
            return 0;
        const int row = GetU16(d + field::kCellRow);
        const int column = GetU16(d + field::kCellColumn);
        const int cce = GetU16(d + field::kFormulaTokenLength);
        // What stands behind the record: a STRING with the text result, or an ARRAY.
        const uint8_t *after = d + length;
        // Bytes stored with the entry beyond the formula record itself hold the record that
        // follows it.
        const int afterLength = e.length - length;
        // An opcode is read only when at least a four-byte record header is present.
        uint16_t nextOpcode = afterLength >= 4 ? GetU16(after) : 0;
        // Formula tokens are kept only between two BIFF8 books, when no ARRAY follows, when the
        // tokens fit inside the body and when every token passes TokensStayValid.
        const bool sameForm = t_.Biff8From() && target_.Biff8();
        if (sameForm && nextOpcode != op::kArray && field::kFormulaTokens + cce <= length &&
            TokensStayValid(d + field::kFormulaTokens, cce)) {
            std::vector<uint8_t> body(d, d + length);
            // The record behind the formula, such as its STRING, is carried along as the trailer.
            return Put(op::kFormula, std::move(body), row, column, column,
                       std::vector<uint8_t>(after, after + std::max(afterLength, 0)));
        }
        // Otherwise the cell keeps the value the formula last had.
        std::vector<uint8_t> head(d, d + field::kCellHeader);
        // A result marker other than 0xFFFF means the eight value bytes hold a number. They are
        // written as a NUMBER after the six-byte header.
        if (GetU16(d + field::kFormulaResultMarker) != 0xFFFF) {
            head.insert(head.end(), d + field::kCellValue, d + field::kCellValue + 8);
            return Put(op::kNumber, std::move(head), row, column, column);
        }
        switch (d[field::kCellValue]) {
        case 0: {
            std::string text;
            // The STRING record's length sits at offset 2 and its body at 4. The length is capped
            // by the bytes actually stored behind the formula.
            if (nextOpcode == op::kString && afterLength >= 6) {
                const uint8_t *s = after + 4;
                const int n = std::min<int>(GetU16(after + 2), afterLength - 4);
                const int count = GetU16(s + field::kStringCount);
                if (t_.Biff8From())
                    text = n > field::kStringBiff8Chars
                               ? ReadBiff8Chars(s + field::kStringBiff8Chars, count,
                                                s[field::kStringBiff8Options], n - field::kStringBiff8Chars)
                               : std::string();
                else
                    text.assign(reinterpret_cast<const char *>(s + field::kStringBiff5Chars),
                                size_t(std::clamp(n - field::kStringBiff5Chars, 0, count)));
            }
            return Text(d, text);
        }
        case 3: // an empty text, which has no STRING behind it
            return Text(d, std::string());
        case 1:
        case 2:
            // The result byte two places into the value becomes the BOOLERR value, and the flag
            // after it is 1 only for case 2. For example, case 1 with value 1 gives the bytes 01
            // 00.
            head.push_back(d[field::kCellValue + 2]);
            head.push_back(d[field::kCellValue] == 2 ? 1 : 0);
            return Put(op::kBoolErr, std::move(head), row, column, column);
        default:
            // Any other result kind leaves a blank cell that still carries the translated format.
            return Put(op::kBlank, std::move(head), row, column, column);
        }
    }

    BookData &target_;
    SheetData &to_;
    Translation &t_;
    // Gathers the result of every write, so Run can return it once at the end.
    RecordWrites writes_;
};

// Rows, then column infos, then merged ranges are copied. A negative XF translation stops the copy
// at once and leaves what was already copied in place.
int CopyLayout(BookData &target, SheetData &to, const SheetData &from, Translation &t)
{
    RecordWrites writes;
    for (const RecordEntry *e = from.RowList.First(); e; e = e->next) {
        std::vector<uint8_t> body(e->Data(), e->Data() + e->RecordLength());
        // Rows under 16 bytes, or with a number past the target's row limit, are skipped.
        if (body.size() < 16 || GetU16(body.data()) >= target.RowLimit())
            continue;
        // A row with a format of its own names its XF in the low twelve bits at offset 14.
        if (body[field::kRowOptions] & 0x80) {
            // The top four bits are kept. For example, the word 0x1005 with XF 5 translated to 23
            // becomes 0x1017.
            const uint16_t word = GetU16(body.data() + 14);
            const int xf = t.Xf(word & 0x0FFF);
            if (xf < 0)
                return xf;
            PutU16(body.data() + 14, uint16_t((word & 0xF000) | (xf & 0x0FFF)));
        }
        writes.Take(to.RowList.PutCellRecord(op::kRow, int(body.size()), body.data(), e->Row(),
                                             e->FirstColumn(), e->LastColumn(), 1, int(body.size())));
    }
    for (const RecordEntry *e = from.ColInfoList.First(); e; e = e->next) {
        std::vector<uint8_t> body(e->Data(), e->Data() + e->RecordLength());
        if (body.size() < 10)
            continue;
        // COLINFO bodies of 10 or 11 bytes are padded with zeros to 12, so every copy has the same
        // size.
        body.resize(std::max<size_t>(body.size(), 12), 0);
        const int xf = t.Xf(GetU16(body.data() + field::kColXf));
        if (xf < 0)
            return xf;
        PutU16(body.data() + field::kColXf, uint16_t(xf));
        writes.Take(to.ColInfoList.PutCellRecord(op::kColInfo, int(body.size()), body.data(), 0,
                                                 e->FirstColumn(), e->LastColumn(), 1, int(body.size())));
    }
    // Merged ranges exist only in BIFF8 books.
    if (target.Biff8()) {
        // Merged ranges are copied byte for byte, because the copied cells keep their rows and
        // columns.
        for (const RecordEntry *e = from.MergeList.First(); e; e = e->next)
            writes.Take(to.MergeList.Append(e->opcode, e->length, e->Data()));
        // The merge buffer, its count and the last merged range travel with the records, so later
        // merges on the target continue from the source's state.
        to.mergeBuffer = from.mergeBuffer;
        to.mergeCount = from.mergeCount;
        to.lastMergedRange = from.lastMergedRange;
    }
    return writes.Result();
}

// Page setup, breaks, window and default sizes: the sheet settings, with the header and footer
// rewritten when the two books store texts differently.
int CopySettings(int targetIndex, int targetSheet, BookData &target, SheetData &to, const SheetData &from,
                 bool fromBiff8)
{
    // Sheet-level settings are plain copies that replace the target's values.
    to.gridShown = from.gridShown;
    to.defColWidth = from.defColWidth;
    to.defaultRowOptions = from.defaultRowOptions;
    to.defaultRowHeight = from.defaultRowHeight;
    to.setup = from.setup;
    to.printOptions = from.printOptions;
    to.standardWidth = from.standardWidth;
    to.margins = from.margins;
    to.gcw = from.gcw;
    to.standardWidthColumns = from.standardWidthColumns;
    to.fitToPage = from.fitToPage;
    to.verticalBreaks = from.verticalBreaks;
    to.horizontalBreaks = from.horizontalBreaks;
    to.printHeaders = from.printHeaders;
    to.printGridlines = from.printGridlines;
    to.hCenter = from.hCenter;
    to.vCenter = from.vCenter;
    // Only one sheet of a book is selected and shown: the writer decides which.
    to.windowOptions = uint16_t(from.windowOptions & ~0x0600);
    // The pane, sheet options and printer settings are copied as stored.
    to.pane = from.pane;
    to.wsBool = from.wsBool;
    to.hasPrinterSettings = from.hasPrinterSettings;
    to.printerSettings = from.printerSettings;
    // The used range already widened by the copied cells is widened again to cover the source's
    // recorded range.
    to.usedMin = std::min(to.usedMin, from.usedMin);
    to.usedMax = std::max(to.usedMax, from.usedMax);
    // When both books store texts alike, the header and footer are copied as stored.
    if (fromBiff8 == target.Biff8()) {
        to.header = from.header;
        to.footer = from.footer;
        return 0;
    }
    // Otherwise both are cleared and rebuilt through the setter; mode 0 is the header and mode 1
    // the footer.
    to.header.clear();
    to.footer.clear();
    for (int mode = 0; mode < 2; ++mode) {
        const std::string text = HeaderFooterText(mode == 0 ? from.header : from.footer, fromBiff8);
        if (text.empty())
            continue;
        // The sections come with their codes, which the setter puts in front itself.
        HeaderSections s = SplitHeaderSections(text);
        // A leading &L, &C or &R code, in either case, is stripped, so the setter does not add it
        // a second time. For example, "&Cpage" becomes "page".
        for (std::string *part : {&s.left, &s.center, &s.right})
            if (part->size() >= 2 && (*part)[0] == '&' && std::strchr("LCRlcr", (*part)[1]))
                part->erase(0, 2);
        const int rc = SetHeaderFooterEngine(targetIndex, targetSheet, s.left.c_str(), s.center.c_str(),
                                             s.right.c_str(), mode);
        // Only errMemory1 stops the copy. Any other failure leaves that header or footer empty.
        if (rc == EngineCode::errMemory1)
            return rc;
    }
    return 0;
}

int CopySheetUnguarded(int targetIndex, int targetSheet, const char *sourcePath, int sourceSheet)
{
    BookData *target = nullptr;
    if (const int rc = LookupSheet(targetIndex, targetSheet, target))
        return rc;
    // A read-only target is refused before the source file is opened.
    if (target->readOnly)
        return EngineCode::errAction;
    Source source;
    if (const int rc = LoadSource(sourcePath, source))
        return rc;
    // The source is fully loaded before any target list is freed, so a failed load leaves the
    // target sheet as it was.
    if (const int rc = LoadSourceSheet(source, sourceSheet))
        return rc;
    const SheetData &from = source.book.sheets[size_t(sourceSheet)];
    SheetData &to = target->sheets[size_t(targetSheet)];
    // The target's cells, rows, column infos, merges and drawings are freed, so the copy replaces
    // the sheet instead of adding to it.
    for (RecordList SheetData::*list : {&SheetData::CellList, &SheetData::RowList, &SheetData::ColInfoList,
                                        &SheetData::MergeList, &SheetData::DrawingList})
        (to.*list).Free();
    to.mergeCount = 0;

    // The Translation is built only now. Its constructor may add the source's palette to the
    // target, and only while the target has no copied formats yet.
    Translation translation(targetIndex, *target, source);
    // Each step returns its error at once. Changes made by earlier steps stay in the target.
    if (const int rc = CellCopy(*target, to, translation).Run(from))
        return rc;
    if (const int rc = CopyLayout(*target, to, from, translation))
        return rc;
    if (const int rc = CopySettings(targetIndex, targetSheet, *target, to, from, source.book.Biff8()))
        return rc;
    if (const int rc = CopyPrintNames(*target, targetSheet, source.book, sourceSheet))
        return rc;
    // Drawings are copied only when both books are BIFF8.
    if (target->Biff8() && source.book.Biff8())
        return CopyDrawings(*target, targetSheet, source.book, sourceSheet);
    return 0;
}

// The name of a user-defined STYLE body as CP932; empty for a built-in style.
std::string StyleName(const uint8_t *d, int length, bool biff8)
{
    // A body under 3 bytes or with bit 0x8000 of the first word set gives an empty name, which
    // callers treat as a built-in style.
    if (length < 3 || (GetU16(d) & 0x8000))
        return {};
    if (biff8)
        return length >= 5 ? ReadBiff8Chars(d + 5, GetU16(d + 2), d[4], length - 5) : std::string();
    return std::string(reinterpret_cast<const char *>(d + 3), std::min<size_t>(d[2], size_t(length - 3)));
}

// The merged book's Normal style is the source's, and with it the standard font (font 0): column
// widths are counted in that font's characters, so a book that kept a larger one of its own would
// widen every copied column and push the page's last columns onto another sheet of paper.
int TakeStandardFont(BookData &target, const BookData &source)
{
    // Nothing changes when either book has no font at all.
    const RecordEntry *standard = source.FontList.First();
    RecordEntry *own = target.FontList.First();
    if (!standard || !own)
        return 0;
    char name[80] = {};
    double height = 0;
    int colour = 0, style = 0, underline = 0;
    // A font that fails to decode, or whose height is not above zero, is left alone, and the merge
    // goes on without error.
    if (DecodeFontRecord(standard->Data(), standard->length, source.Biff8(), name, int(sizeof name), &height,
                         &colour, &style, &underline) != 0 ||
        height <= 0)
        return 0;
    uint8_t body[128];
    // The body is rebuilt in the target's own form, so a BIFF5 font can replace one in a BIFF8
    // book and the other way round.
    const int length = BuildFontBody(name, height, colour, style, underline, target.Biff8(), body);
    if (length <= 0)
        return 0;
    RecordEntry *entry = RecordList::MakePlainEntry(op::kFont, length, body);
    if (!entry)
        return EngineCode::errMemory1;
    // The target's old first font is removed before the rebuilt one is inserted.
    target.FontList.Remove(own, nullptr);
    target.FontList.InsertAfter(nullptr, entry);
    // The book's default font fields are updated to match the new record.
    target.defaultFontName = name;
    target.defaultFontHeight = height;
    return 0;
}

int MergeStylesUnguarded(int targetIndex, const char *sourcePath)
{
    BookData *target = nullptr;
    if (const int rc = LookupBook(targetIndex, target))
        return rc;
    if (target->readOnly)
        return EngineCode::errAction;
    Source source;
    if (const int rc = LoadSource(sourcePath, source))
        return rc;
    // The standard font is replaced before the Translation is built, so font lookups during the
    // merge see the new font.
    if (const int rc = TakeStandardFont(*target, source.book))
        return rc;
    // Existing style names, with empty strings for built-ins, so a source style is added only when
    // no style of that name exists yet.
    std::vector<std::string> names;
    for (const RecordEntry *e = target->StyleList.First(); e; e = e->next)
        names.push_back(StyleName(e->Data(), e->length, target->Biff8()));
    Translation translation(targetIndex, *target, source);
    for (const RecordEntry *e = source.book.StyleList.First(); e; e = e->next) {
        const std::string name = StyleName(e->Data(), e->length, source.book.Biff8());
        // Names are kept as stored only where both books store them alike and plainly.
        const bool plain = std::all_of(name.begin(), name.end(), [](char c) { return uint8_t(c) < 0x80; });
        // Skipped: built-ins, names too long for a one-byte length, names with bytes of 0x80 or
        // above, and names already present. The comparison is exact and case-sensitive.
        if (name.empty() || name.size() > 255 || !plain ||
            std::find(names.begin(), names.end(), name) != names.end())
            continue;
        // The low twelve bits of the STYLE body's first word give the source XF; it is translated
        // into a target cell format.
        const int cellXf = translation.Xf(GetU16(e->Data()) & 0x0FFF);
        if (cellXf < 0)
            return cellXf;
        // The style's own XF: the cell format's record marked as a style format.
        const RecordEntry *x = target->XfList.First();
        // The record at position cellXf is found by walking the target's XF list.
        for (int k = 0; x && k < cellXf; ++k)
            x = x->next;
        if (!x || x->length < 6)
            continue;
        std::vector<uint8_t> xf(x->Data(), x->Data() + x->length);
        // The two low bits of the word at offset 4 are kept and the rest become 0xFFF4, marking
        // the copy as a style format. For example, 0x0001 becomes 0xFFF5.
        PutU16(xf.data() + 4, uint16_t((GetU16(xf.data() + 4) & 0x0003) | 0xFFF4));
        const XfAttr attr = GetXfAttrOf(*target, cellXf);
        // The new style XF takes the number equal to the current count, because it is appended
        // last.
        const int styleXf = target->XfList.Count();
        // The XF list must equal the built-ins plus one attribute entry per added XF. The
        // attribute is appended first, and on a mismatch or a failed append the style is skipped,
        // so the two lists stay in step.
        if (target->XfList.Count() != kBuiltInXfCount + target->XfAttrList.Count() ||
            target->XfAttrList.Append(op::kXf, int(sizeof attr), &attr) != Result::Ok)
            continue;
        if (target->XfList.Append(op::kXf, int(xf.size()), xf.data()) != Result::Ok)
            return EngineCode::errMemory1;
        // The STYLE body starts with the style XF's number. BIFF8 follows with a two-byte length
        // and an options byte of 0, which marks one byte per character. BIFF5 follows with a
        // single length byte. Either way the name must be plain, which the earlier check
        // guarantees.
        std::vector<uint8_t> body(2);
        PutU16(body.data(), uint16_t(styleXf));
        if (target->Biff8()) {
            body.push_back(uint8_t(name.size()));
            body.push_back(0);
            body.push_back(0);
        } else {
            body.push_back(uint8_t(name.size()));
        }
        body.insert(body.end(), name.begin(), name.end());
        if (target->StyleList.Append(op::kStyle, int(body.size()), body.data()) != Result::Ok)
            return EngineCode::errMemory1;
        // The new name is remembered, so a second source style of the same name is skipped.
        names.push_back(name);
    }
    return 0;
}

int AddSheetUnguarded(int index, const char *name)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (book->readOnly)
        return EngineCode::errAction;
    // An empty name, or one with more CP932 characters than the limit, gives errLength.
    if (!name || !*name || SheetNameChars(name) > kSheetNameLimit)
        return EngineCode::errLength;
    // A name already taken, compared with ASCII letters folded, or a book already at its sheet
    // limit, gives errParam.
    if (SheetNameTaken(*book, name) || book->sheetCount >= kMaxAssembledSheets)
        return EngineCode::errParam;
    SheetData &sheet = book->sheets.emplace_back();
    SetDefaultPageSetup(sheet);
    sheet.name = name;
    // The new sheet's zero-based number is the count before the increment.
    const int number = book->sheetCount++;
    // The record that stands for the book itself counts its sheets.
    for (RecordEntry *e = book->NameList.First(); e; e = e->next)
        if (e->opcode == op::kSupBook && e->RecordLength() == 4 && GetU16(e->Data() + 2) == 0x0401)
            PutU16(e->Data(), uint16_t(book->sheetCount));
    // The number returned is the index under which the new sheet was appended to `book->sheets`.
    return number;
}

int UniqueSheetNameUnguarded(int index, const char *name, char *buffer, int size)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (!name || !*name || !buffer || size <= 0)
        return EngineCode::errLength;
    // The sheet names are folded once into a set, so each candidate costs one lookup.
    std::unordered_set<std::string> taken;
    for (const SheetData &sheet : book->sheets)
        taken.insert(FoldedSheetName(sheet.name));
    const std::string found = UniqueSheetName(
        name, [&](std::string_view candidate) { return taken.count(FoldedSheetName(candidate)) != 0; });
    // The buffer must hold the name and its terminator; otherwise errLength is returned and
    // nothing is copied.
    if (found.size() + 1 > size_t(size))
        return EngineCode::errLength;
    std::memcpy(buffer, found.c_str(), found.size() + 1);
    return 0;
}

} // namespace

// Counts CP932 characters, so a double-byte character counts as one: "ab" followed by one
// double-byte character counts 3 characters in 4 bytes.
int wb::SheetNameChars(std::string_view name)
{
    int count = 0;
    for (size_t i = 0; i < name.size(); i += text::cp932CharLength(name, i))
        ++count;
    return count;
}

// The name is walked by character, so only single-byte A–Z are lowered and the bytes inside a
// double-byte character are left unchanged.
std::string wb::FoldedSheetName(std::string_view name)
{
    std::string folded(name);
    for (size_t i = 0; i < folded.size();) {
        const size_t n = text::cp932CharLength(folded, i);
        if (n == 1 && folded[i] >= 'A' && folded[i] <= 'Z')
            folded[i] = char(folded[i] - 'A' + 'a');
        i += n;
    }
    return folded;
}

// Folding keeps the length, so names of different byte lengths can never match.
bool wb::SameSheetName(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    for (size_t i = 0; i < a.size();) {
        const size_t n = text::cp932CharLength(a, i);
        // Single-byte characters are compared folded, and multi-byte characters byte for byte. The
        // character length is read from `a`; once the prefixes match, `b` has the same lead byte
        // at `i`.
        if (n == 1 ? fold(a[i]) != fold(b[i]) : a.compare(i, n, b, i, n) != 0)
            return false;
        i += n;
    }
    return true;
}

bool wb::SheetNameTaken(const BookData &book, std::string_view name)
{
    // A book assembled from a thousand pages is asked this for every sheet added: no name is
    // copied to compare it.
    for (int i = 0; i < book.sheetCount; ++i)
        if (SameSheetName(book.sheets[size_t(i)].name, name))
            return true;
    return false;
}

// The name is first cut to kSheetNameLimit characters. If that is taken, " (k)" is appended to a
// shorter cut, so the whole still fits the limit.
std::string wb::UniqueSheetName(std::string_view name, const std::function<bool(std::string_view)> &taken,
                                int *suffix)
{
    // Cuts after `chars` CP932 characters, never inside a double-byte character.
    auto cut = [](std::string_view text, int chars) {
        size_t at = 0;
        for (int n = 0; at < text.size() && n < chars; ++n)
            at += text::cp932CharLength(text, at);
        return std::string(text.substr(0, at));
    };
    std::string candidate = cut(name, kSheetNameLimit);
    // A name used without a suffix reports 1 through `suffix`.
    int used = 1;
    if (taken(candidate)) {
        // The search starts at the caller's hint, but never below 2, and runs until a free name is
        // found. For example, with "Sheet" and "Sheet (2)" taken, the result is "Sheet (3)" with
        // suffix 3.
        for (int k = suffix ? std::max(*suffix, 2) : 2;; ++k) {
            const std::string tail = " (" + std::to_string(k) + ")";
            // The tail is ASCII, so its byte size equals its character count. With a 31-character
            // limit, a 4-character tail such as " (2)" leaves 27 characters of the name.
            candidate = cut(name, kSheetNameLimit - int(tail.size())) + tail;
            if (!taken(candidate)) {
                used = k;
                break;
            }
        }
    }
    if (suffix)
        *suffix = used;
    return candidate;
}

int UniqueSheetNameAmong(const char *const *names, int count, const char *name, char *buffer, int size)
{
    return GuardEntry([&] {
        // A count of 0 with a null `names` is allowed. A positive count with a null `names` is
        // rejected.
        if (!name || !*name || !buffer || size <= 0 || count < 0 || (count > 0 && !names))
            return EngineCode::errLength;
        // A book assembled from a thousand pages asks this a thousand times: the names are
        // looked up in a set, not compared one by one for every candidate.
        std::unordered_set<std::string> taken;
        // Null entries in `names` are skipped.
        for (int i = 0; i < count; ++i)
            if (names[i])
                taken.insert(FoldedSheetName(names[i]));
        const std::string found = UniqueSheetName(
            name, [&](std::string_view candidate) { return taken.count(FoldedSheetName(candidate)) != 0; });
        // When the name does not fit the buffer, nothing is copied.
        if (found.size() + 1 > size_t(size))
            return EngineCode::errLength;
        std::memcpy(buffer, found.c_str(), found.size() + 1);
        return 0;
    });
}

// The exported entry points only wrap the unguarded bodies in GuardEntry.
int AddSheetEngine(int book, const char *name)
{
    return GuardEntry([&] { return AddSheetUnguarded(book, name); });
}

int UniqueSheetNameEngine(int book, const char *name, char *buffer, int size)
{
    return GuardEntry([&] { return UniqueSheetNameUnguarded(book, name, buffer, size); });
}

int MergeStylesEngine(int target, const char *sourcePath)
{
    return GuardEntry([&] { return MergeStylesUnguarded(target, sourcePath); });
}

int CopySheetEngine(int target, int targetSheet, const char *sourcePath, int sourceSheet)
{
    return GuardEntry([&] { return CopySheetUnguarded(target, targetSheet, sourcePath, sourceSheet); });
}

// The folded names with how often each is held, and per name asked for the suffix its last copy
// took: names are only added between two questions unless one is removed, which forgets them.
struct SheetNameSet {
    // `held` maps each folded name to how many copies of it were added. `suffixes` maps a folded
    // base name to the last suffix handed out for it.
    std::unordered_map<std::string, int> held;
    std::unordered_map<std::string, int> suffixes;
};

SheetNameSet *NewSheetNameSet()
{
    // nullptr is the fallback result when GuardEntry does not return the new set.
    return GuardEntry([] { return new SheetNameSet; }, static_cast<SheetNameSet *>(nullptr));
}

void FreeSheetNameSet(SheetNameSet *set)
{
    delete set;
}

int AddToSheetNameSet(SheetNameSet *set, const char *name)
{
    return GuardEntry([&] {
        if (!set || !name || !*name)
            return EngineCode::errLength;
        // Copies are counted, so removing one of two equal names keeps the name held.
        ++set->held[FoldedSheetName(name)];
        return 0;
    });
}

void RemoveFromSheetNameSet(SheetNameSet *set, const char *name)
{
    // A null set or name is ignored.
    if (!set || !name)
        return;
    GuardEntry([&] {
        const auto it = set->held.find(FoldedSheetName(name));
        // A name is erased only when its last copy is removed.
        if (it != set->held.end() && --it->second == 0)
            set->held.erase(it);
        // All hints are dropped on any removal. A hint assumes every lower suffix is still taken,
        // and after a removal a lower one may be free again.
        set->suffixes.clear();
        return 0;
    });
}

int SheetNameSetHolds(const SheetNameSet *set, const char *name)
{
    // The answer is 1 or 0, and a null set or name always counts as not held.
    return GuardEntry([&] { return set && name && set->held.count(FoldedSheetName(name)) ? 1 : 0; }, 0);
}

// The set does not take in the name it returns; the caller must add it. For example, with "Sheet"
// held the first answer is "Sheet (2)", with hint 2. After the caller adds "Sheet (2)", the next
// search starts at 2 and returns "Sheet (3)".
int UniqueSheetNameInSet(SheetNameSet *set, const char *name, char *buffer, int size)
{
    return GuardEntry([&] {
        if (!set || !name || !*name || !buffer || size <= 0)
            return EngineCode::errLength;
        const std::string key = FoldedSheetName(name);
        const auto hint = set->suffixes.find(key);
        // Without a hint, the search starts at 2, as UniqueSheetName would.
        int suffix = hint == set->suffixes.end() ? 2 : hint->second;
        const std::string found = UniqueSheetName(
            name,
            [&](std::string_view candidate) { return set->held.count(FoldedSheetName(candidate)) != 0; },
            &suffix);
        if (found.size() + 1 > size_t(size))
            return EngineCode::errLength;
        // A hint is stored only when a suffix was used. A name that was free as it stands leaves
        // `suffixes` unchanged.
        if (suffix > 1)
            set->suffixes[key] = suffix;
        std::memcpy(buffer, found.c_str(), found.size() + 1);
        return 0;
    });
}
