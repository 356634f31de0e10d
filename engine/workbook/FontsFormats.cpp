/*
 * Builds and reads the FONT and FORMAT record bodies of BIFF5/7 and BIFF8 books, and offers engine
 * entry points that find or add a font or format in an open book and read one back. The
 * find-or-add workers look the book up by index and build the body exactly as it would be written.
 * They compare it byte for byte with the records already in the book's list and append only when
 * none matches. The get workers walk the book file's records up to a stop opcode, and formats
 * first consult the built-in table. Each public entry runs its unguarded worker through
 * GuardEntry.
 */
#include "engine/workbook/api/FontsFormats.h"
#include "engine/workbook/EntryGuard.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/FontsFormatsParts.h"
#include "engine/workbook/RecordList.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/EngineErrors.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

// Longest font name in bytes that BuildFontBody accepts; it also sizes the body buffer in
// FindOrAddFontUnguarded.
constexpr int kMaxFontName = 32;
// Largest BIFF8 FORMAT body: 5 header bytes plus two bytes for each of up to 256 characters.
constexpr int kMaxFormatBody = 5 + 2 * 256;

// Used when no name is given; the BIFF5 default fonts copy exactly these four bytes.
const char kMincho[] = "\x96\xbe\x92\xa9"; // 明朝

// "ＭＳ Ｐゴシック" as stored in the default BIFF8 FONT records.
const char16_t kMsPGothic[] = u"\uFF2D\uFF33 \uFF30\u30B4\u30B7\u30C3\u30AF";

// A format number with its code. The final {0, ""} row of kBuiltInFormats is searched like any
// other, so index 0 answers the empty code.
struct BuiltInFormat {
    int index;
    const char *code;
};

// Excel's own formats in the Japanese locale, in the order they are searched. "\x5C" is the yen
// sign of code page 932.
const BuiltInFormat kBuiltInFormats[] = {
    {1, "0"},
    {2, "0.00"},
    {3, "#,##0"},
    {4, "#,##0.00"},
    {5, R"x("\"#,##0;"\"\-#,##0)x"},
    {6, R"x("\"#,##0;[Red]"\"\-#,##0)x"},
    {7, R"x("\"#,##0.00;"\"\-#,##0.00)x"},
    {8, R"x("\"#,##0.00;[Red]"\"\-#,##0.00)x"},
    {9, "0%"},
    {10, "0.00%"},
    {11, "0.00E+00"},
    {12, "# ?/?"},
    {13, "# ?\?/??"},
    {14, "yyyy/m/d"},
    {15, "d-mmm-yy"},
    {16, "d-mmm"},
    {17, "mmm-yy"},
    {18, "h:mm AM/PM"},
    {19, "h:mm:ss AM/PM"},
    {20, "h:mm"},
    {21, "h:mm:ss"},
    {22, "yyyy/m/d h:mm"},
    {23, R"x(\$#,##0_);\(\$#,##0\))x"},
    {24, R"x(\$#,##0_);[Red]\(\$#,##0\))x"},
    {25, R"x(\$#,##0.00_);\(\$#,##0.00\))x"},
    {26, R"x(\$#,##0.00_);[Red]\(\$#,##0.00\))x"},
    {30, "m/d/yy"},
    {31, "yyyy\"\x94\x4e\"m\"\x8c\x8e\"d\"\x93\xfa\""},
    {32, "h\"\x8e\x9e\"mm\"\x95\xaa\""},
    {33, "h\"\x8e\x9e\"mm\"\x95\xaa\"ss\"\x95\x62\""},
    {37, "#,##0;-#,##0"},
    {38, "#,##0;[Red]-#,##0"},
    {39, "#,##0.00;-#,##0.00"},
    {40, "#,##0.00;[Red]-#,##0.00"},
    {41, R"x(_ * #,##0_ ;_ * -#,##0_ ;_ * "-"_ ;_ @_ )x"},
    {42, R"x(_ "\"* #,##0_ ;_ "\"* \-#,##0_ ;_ "\"* "-"_ ;_ @_ )x"},
    {43, R"x(_ * #,##0.00_ ;_ * \-#,##0.00_ ;_ * "-"??_ ;_ @_ )x"},
    {44, R"x(_ "\"* #,##0.00_ ;_ "\"* \-#,##0.00_ ;_ "\"* "-"??_ ;_ @_ )x"},
    {45, "mm:ss"},
    {46, "[h]:mm:ss"},
    {47, "mm:ss.0"},
    {48, "##0.0E+0"},
    {49, "@"},
    {55, "yyyy\"\x94\x4e\"m\"\x8c\x8e\""},
    {56, "m\"\x8c\x8e\"d\"\x93\xfa\""},
    {57, "ge.m.d"},
    {58, "ggge\"\x94\x4e\"m\"\x8c\x8e\"d\"\x93\xfa\""},
    {0, ""},
};

// The FORMAT records a new book carries, in the order they are written.
const BuiltInFormat kDefaultFormats[] = {
    {5, R"x("\"#,##0;"\"\-#,##0)x"},
    {6, R"x("\"#,##0;[Red]"\"\-#,##0)x"},
    {7, R"x("\"#,##0.00;"\"\-#,##0.00)x"},
    {8, R"x("\"#,##0.00;[Red]"\"\-#,##0.00)x"},
    {42, R"x(_ "\"* #,##0_ ;_ "\"* \-#,##0_ ;_ "\"* "-"_ ;_ @_ )x"},
    {41, R"x(_ * #,##0_ ;_ * \-#,##0_ ;_ * "-"_ ;_ @_ )x"},
    {44, R"x(_ "\"* #,##0.00_ ;_ "\"* \-#,##0.00_ ;_ "\"* "-"??_ ;_ @_ )x"},
    {43, R"x(_ * #,##0.00_ ;_ * \-#,##0.00_ ;_ * "-"??_ ;_ @_ )x"},
    {23, R"x(\$#,##0_);\(\$#,##0\))x"},
    {24, R"x(\$#,##0_);[Red]\(\$#,##0\))x"},
    {25, R"x(\$#,##0.00_);\(\$#,##0.00\))x"},
    {26, R"x(\$#,##0.00_);[Red]\(\$#,##0.00\))x"},
};

// A colour word inside a bracket of a format code, and the English word TranslateFormatCode puts
// in its place.
struct ColourWord {
    const char *word; // two CP932 bytes
    const char *english;
};

// TranslateFormatCode compares the two bytes after an unquoted '[' with each word in turn and
// stops at the first match.
const ColourWord kColourWords[] = {
    {"\x90\xd4", "Red"},   {"\x90\x46", "Color"},  {"\x90\xc2", "Blue"},
    {"\x97\xce", "Green"}, {"\x89\xa9", "Yellow"}, {"\x94\x92", "White"},
    {"\x8d\x95", "Black"}, {"\x90\x85", "Cyan"},   {"\x8e\x87", "Magenta"},
};

// FORMAT body: index, then the code (BIFF5/7: u8 length and bytes; BIFF8: u16 count, flag and
// the characters). Answers the body length.
int buildFormatBody(int index, const std::string &code, bool biff8, uint8_t *body)
{
    // The index takes the first two bytes. BIFF5 then stores a one-byte length at offset 2 and the
    // bytes from 3, so callers keep the code under 256 bytes. For example, index 5 with code "0"
    // gives 05 00 01 '0' and length 4.
    wb::PutU16(body, static_cast<uint16_t>(index));
    if (!biff8) {
        body[2] = static_cast<uint8_t>(code.size());
        std::memcpy(body + 3, code.data(), code.size());
        return 3 + static_cast<int>(code.size());
    }
    // For BIFF8, EncodeBiff8Text writes the characters from offset 5 and reports their count and
    // flag, which go at offsets 2 and 4.
    Biff8TextInfo info;
    const int bytes = EncodeBiff8Text(&info, body + 5, code.data(), static_cast<int>(code.size()));
    wb::PutU16(body + 2, info.count);
    body[4] = info.highByte;
    return 5 + bytes;
}

// UTF-16LE bytes of a record as ANSI text.
std::string narrowFromRecord(const uint8_t *p, int count)
{
    // Each character is read as two bytes. The output gets two bytes per character and is then cut
    // to the length NarrowFromWide answers.
    std::u16string wide(count, u'\0');
    for (int i = 0; i < count; ++i)
        wide[i] = static_cast<char16_t>(wb::GetU16(p + 2 * i));
    std::string out(static_cast<size_t>(count) * 2, '\0');
    out.resize(NarrowFromWide(out.data(), wide.data(), count));
    return out;
}

// Answers -1 without writing when the text and its terminator do not fit. A 5-byte text needs a
// size of at least 6.
int copyOut(const std::string &text, char *buffer, int size)
{
    if (static_cast<int>(text.size()) >= size)
        return -1;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    return 0;
}

} // namespace

// Linear search in table order. Unknown numbers such as 27 answer nullptr, but 0 matches the end
// row and answers "".
const char *wb::BuiltInFormatCode(int index)
{
    for (const BuiltInFormat &f : kBuiltInFormats)
        if (f.index == index)
            return f.code;
    return nullptr;
}

// Copies the code byte for byte and replaces colour words. Double-byte characters are copied
// whole, so their trail byte is never taken for '"' or '['. Quoted text is copied untouched.
std::string wb::TranslateFormatCode(std::string_view code)
{
    std::string out;
    bool quoted = false;
    for (size_t i = 0; i < code.size(); ++i) {
        const unsigned char b = static_cast<unsigned char>(code[i]);
        if (text::cp932CharLength(code, i) == 2) {
            out.append(code.substr(i, 2));
            ++i;
            continue;
        }
        out.push_back(static_cast<char>(b));
        if (b == '"') {
            quoted = !quoted;
        } else if (b == '[' && !quoted && i + 2 < code.size()) {
            for (const ColourWord &w : kColourWords) {
                if (code.compare(i + 1, 2, w.word) == 0) {
                    out += w.english;
                    // Skips the two bytes of the word, which the English word has replaced.
                    i += 2;
                    break;
                }
            }
        }
    }
    return out;
}

int wb::BuildFontBody(const char *name, double height, int colour, int style, int underline, bool biff8,
                      uint8_t *body)
{
    // An empty or null name takes kMincho. A name over kMaxFontName bytes fails with errLength
    // before anything is written.
    std::string fontName = (name == nullptr || *name == '\0') ? kMincho : name;
    if (fontName.size() > kMaxFontName)
        return EngineCode::errLength;
    // The !(height > 0) test also catches NaN, which becomes 11 like zero and negative heights.
    if (!(height > 0))
        height = 11;
    if (height < 1)
        height = 1;
    if (height > kLargestFontPoints)
        height = kLargestFontPoints;
    // Clears the fixed part, so bytes not set below, such as offset 11, stay zero.
    std::memset(body, 0, 16);
    // The height is stored in twentieths of a point and truncated. For example, 10.5 becomes 210
    // and 10.52 becomes 210.
    wb::PutU16(body, static_cast<uint16_t>(std::trunc(height * 20)));
    // Bit 0 repeats the bold weight as Excel itself writes it; some readers look only at it.
    wb::PutU16(body + 2, ((style & kFontBold) ? 0x0001 : 0) | ((style & kFontItalic) ? 0x0002 : 0) |
                             ((style & kFontStrikeout) ? 0x0008 : 0));
    // A colour of zero or below is stored as 0x7FFF, which DecodeFontRecord maps back to 0.
    wb::PutU16(body + 4, colour > 0 ? static_cast<uint16_t>(colour) : 0x7FFF);
    wb::PutU16(body + 6, (style & kFontBold) ? 700 : 400);
    // Subscript wins when both subscript and superscript are set.
    wb::PutU16(body + 8, (style & kFontSubscript) ? 2 : (style & kFontSuperscript) ? 1 : 0);
    // A negative underline is stored as 0.
    body[10] = static_cast<uint8_t>(underline < 0 ? 0 : underline);
    body[11] = 0;
    body[12] = 128;
    body[13] = 0xA2;
    // BIFF5 keeps a one-byte name length at offset 14 and the bytes from 15. BIFF8 keeps the count
    // at 14, the flag at 15 and the characters from 16.
    if (!biff8) {
        body[14] = static_cast<uint8_t>(fontName.size());
        std::memcpy(body + 15, fontName.data(), fontName.size());
        return 15 + static_cast<int>(fontName.size());
    }
    Biff8TextInfo info;
    const int bytes = EncodeBiff8Text(&info, body + 16, fontName.data(), static_cast<int>(fontName.size()));
    body[14] = static_cast<uint8_t>(info.count);
    body[15] = info.highByte;
    return 16 + bytes;
}

// An empty name takes the book's default name, and a height of exactly -1 takes the book's default
// height. When no FONT record matches, position has counted every record, so the appended one gets
// the next font number. Answers a font number or a negative engine code.
static int FindOrAddFontUnguarded(int index, const char *name, double height, int colour, int style,
                                  int underline)
{
    BookData *book = nullptr;
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    const char *resolvedName = (name == nullptr || *name == '\0') ? book->defaultFontName.c_str() : name;
    if (height == -1.0)
        height = book->defaultFontHeight;
    // 16 fixed bytes, two per character of the longest allowed name, and two spare. BuildFontBody
    // rejects longer names before writing.
    uint8_t body[16 + 2 * kMaxFontName + 2];
    const int length = BuildFontBody(resolvedName, height, colour, style, underline, book->Biff8(), body);
    if (length < 0)
        return length;

    int position = 0;
    for (const RecordEntry *e = book->FontList.First(); e != nullptr; e = e->next, ++position) {
        if (e->length == length && std::memcmp(e->Data(), body, length) == 0)
            return FontNumberOfPosition(position);
    }
    if (book->FontList.AppendReserved(wb::op::kFont, length, body, kFontRecordRoom) != wb::Result::Ok)
        return EngineCode::errMemory1;
    return FontNumberOfPosition(position);
}

int FindOrAddFont(int index, const char *name, double height, int colour, int style, int underline)
{
    // GuardEntry runs the worker and answers its result.
    return GuardEntry([&] { return FindOrAddFontUnguarded(index, name, height, colour, style, underline); });
}

// Answers the format number of an identical existing FORMAT record, or of a newly appended one.
// Otherwise answers a negative engine code.
static int FindOrAddFormatUnguarded(int index, const char *code)
{
    BookData *book = nullptr;
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    if (code == nullptr || *code == '\0')
        return EngineCode::errLength;
    const size_t raw = std::strlen(code);
    const bool biff8 = book->Biff8();
    // The raw code may have up to 256 bytes in BIFF8 and 255 in BIFF5. The translated code is
    // checked again, because English colour words can be longer than the two bytes they replace.
    if (biff8 ? raw > 256 : raw >= 256)
        return EngineCode::errLength;
    const std::string translated = TranslateFormatCode(code);
    if (translated.size() > (biff8 ? 255u : 254u))
        return EngineCode::errLength;

    uint8_t body[kMaxFormatBody];
    // The body is built with index 0. The comparison skips the two index bytes, so a record with
    // the same translated code answers its own number whatever it is.
    const int length = buildFormatBody(0, translated, biff8, body);
    for (const RecordEntry *e = book->FormatList.First(); e != nullptr; e = e->next) {
        if (e->length == length && std::memcmp(e->Data() + 2, body + 2, length - 2) == 0)
            return wb::GetU16(e->Data());
    }
    // The new record takes the book's next format number, and the counter moves on.
    const int formatIndex = book->nextFormatNumber++;
    wb::PutU16(body, static_cast<uint16_t>(formatIndex));
    if (book->FormatList.Append(wb::op::kFormat, length, body) != wb::Result::Ok)
        return EngineCode::errMemory1;
    return formatIndex;
}

int FindOrAddFormat(int index, const char *code)
{
    return GuardEntry([&] { return FindOrAddFormatUnguarded(index, code); });
}

// Reads a FONT body back into the optional outputs; any null pointer is skipped. Answers -1 when
// the record is shorter than its fixed part or its name. It also answers -1 when the name does not
// fit the caller's buffer, and then no other output is set.
int wb::DecodeFontRecord(const uint8_t *body, int length, bool biff8, char *name, int size, double *height,
                         int *colour, int *style, int *underline)
{
    if (length < (biff8 ? 16 : 15))
        return -1;
    const int count = body[14];
    std::string fontName;
    // Only a BIFF8 flag of 1 means two-byte characters, which are narrowed. Any other flag reads
    // the name as single bytes from offset 16.
    if (biff8 && body[15] == 1) {
        if (16 + 2 * count > length)
            return -1;
        fontName = narrowFromRecord(body + 16, count);
    } else {
        const int start = biff8 ? 16 : 15;
        if (start + count > length)
            return -1;
        fontName.assign(reinterpret_cast<const char *>(body + start), count);
    }
    if (name != nullptr && copyOut(fontName, name, size) != 0)
        return -1;
    const unsigned options = wb::GetU16(body + 2);
    const unsigned escapement = wb::GetU16(body + 8);
    if (height)
        *height = wb::GetU16(body) / 20.0;
    if (colour) {
        const unsigned c = wb::GetU16(body + 4);
        *colour = c == 0x7FFF ? 0 : static_cast<int>(c);
    }
    if (underline)
        *underline = body[10];
    // Any weight other than 400 counts as bold, and options bit 0 is ignored. The escapement maps
    // 1 to superscript and 2 to subscript, as BuildFontBody writes them.
    if (style)
        *style = (wb::GetU16(body + 6) != 400 ? kFontBold : 0) | ((options & 0x0002) ? kFontItalic : 0) |
                 ((options & 0x0008) ? kFontStrikeout : 0) | ((escapement & 1) ? kFontSuperscript : 0) |
                 ((escapement & 2) ? kFontSubscript : 0);
    return 0;
}

// Walks the book file's records; the callback answers true to stop. Only FONT records before the
// first FORMAT or EOF are counted. Each one bumps the position until its font number equals n, and
// that record is decoded. Answers -1 when no such font is reached or the book has no file.
static int GetFontEngineUnguarded(int index, int n, char *name, int size, double *height, int *colour,
                                  int *style, int *underline)
{
    BookData *book = nullptr;
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    const bool biff8 = book->Biff8();
    int result = -1;
    int position = 0;
    if (book->file)
        book->file->WalkRecords([&](uint16_t opcode, uint16_t length, const uint8_t *body) {
            if (opcode == wb::op::kFormat || opcode == wb::op::kEof)
                return true;
            if (opcode != wb::op::kFont)
                return false;
            if (FontNumberOfPosition(position++) != n)
                return false;
            result = DecodeFontRecord(body, length, biff8, name, size, height, colour, style, underline);
            return true;
        });
    return result;
}

int GetFontEngine(int index, int n, char *name, int size, double *height, int *colour, int *style,
                  int *underline)
{
    return GuardEntry(
        [&] { return GetFontEngineUnguarded(index, n, name, size, height, colour, style, underline); });
}

// Writes the code of a format number into the buffer and answers 0, or answers -1 when it is not
// found.
static int GetFormatEngineUnguarded(int index, int formatIndex, char *buffer, int size)
{
    BookData *book = nullptr;
    if (LookupBook(index, book) != 0)
        return EngineCode::errNotOpen;
    // The caller's size is where the buffer ends, not how much to write: only the code and its
    // terminator are written.
    if (buffer != nullptr && size > 0)
        buffer[0] = '\0';
    // A built-in number answers 0 even when the code had to be cut to fit the buffer. The byte
    // count comes from text::cp932Prefix within size - 1, which leaves room for the terminator.
    if (const char *code = BuiltInFormatCode(formatIndex)) {
        if (buffer != nullptr && size > 0) {
            const std::size_t copied = text::cp932Prefix(code, std::size_t(size - 1));
            std::memcpy(buffer, code, copied);
            buffer[copied] = '\0';
        }
        return 0;
    }
    const bool biff8 = book->Biff8();
    int result = -1;
    // For other numbers, the walk stops at the first XF or EOF. Only a FORMAT long enough for its
    // header and carrying this number is read.
    if (book->file)
        book->file->WalkRecords([&](uint16_t opcode, uint16_t length, const uint8_t *body) {
            if (opcode == wb::op::kXf || opcode == wb::op::kEof)
                return true;
            if (opcode != wb::op::kFormat || length < (biff8 ? 5 : 3) || wb::GetU16(body) != formatIndex)
                return false;
            std::string code;
            if (biff8) {
                const int count = wb::GetU16(body + 2);
                const bool wide = body[4] == 1;
                // A code longer than its record stops the walk with -1.
                if (5 + count * (wide ? 2 : 1) > length)
                    return true;
                code = wide ? narrowFromRecord(body + 5, count)
                            : std::string(reinterpret_cast<const char *>(body + 5), count);
            } else {
                const int count = body[2];
                if (3 + count > length)
                    return true;
                code.assign(reinterpret_cast<const char *>(body + 3), count);
            }
            // A null buffer, or a code that does not fit, leaves -1 and the empty string written
            // above.
            if (buffer != nullptr && copyOut(code, buffer, size) == 0)
                result = 0;
            return true;
        });
    return result;
}

int GetFormatEngine(int index, int formatIndex, char *buffer, int size)
{
    return GuardEntry([&] { return GetFormatEngineUnguarded(index, formatIndex, buffer, size); });
}

// Appends five FONT records and answers 0, or errMemory1 at the first failed append. BIFF5 records
// are 220 twentieths high, with options 0 to 3 and the weight rising to 700 wherever options bit 0
// is set. They use the four kMincho bytes, for a length of 19. BIFF8 records are four at 220 and
// one at 120, all plain, with the wide kMsPGothic name flagged 1.
int wb::WriteDefaultFonts(bool biff8, RecordList &fontList)
{
    struct Default {
        uint16_t height, options, weight;
    };
    const Default biff5Fonts[] = {{220, 0, 400}, {220, 1, 700}, {220, 2, 400}, {220, 3, 700}, {220, 0, 400}};
    const Default biff8Fonts[] = {{220, 0, 400}, {220, 0, 400}, {220, 0, 400}, {220, 0, 400}, {120, 0, 400}};
    for (const Default &d : biff8 ? biff8Fonts : biff5Fonts) {
        uint8_t body[16 + 2 * 8] = {};
        wb::PutU16(body, d.height);
        wb::PutU16(body + 2, d.options);
        wb::PutU16(body + 4, 0x7FFF);
        wb::PutU16(body + 6, d.weight);
        body[12] = 128;
        int length;
        if (biff8) {
            body[11] = 3;
            const int count = static_cast<int>(std::char_traits<char16_t>::length(kMsPGothic));
            body[14] = static_cast<uint8_t>(count);
            body[15] = 1;
            for (int i = 0; i < count; ++i)
                wb::PutU16(body + 16 + 2 * i, kMsPGothic[i]);
            // Eight two-byte characters give 16 + 16 = 32 bytes, which fills the body buffer
            // exactly.
            length = 16 + 2 * count;
        } else {
            body[14] = 4;
            std::memcpy(body + 15, kMincho, 4);
            length = 19;
        }
        if (fontList.AppendReserved(wb::op::kFont, length, body, kFontRecordRoom) != wb::Result::Ok)
            return EngineCode::errMemory1;
    }
    return 0;
}

// Appends the kDefaultFormats records in table order, each under its own fixed number. Stops with
// errMemory1 at the first failed append, leaving the earlier records in the list. Leaves
// nextFormatNumber as it is.
int wb::WriteDefaultFormats(bool biff8, RecordList &formatList)
{
    for (const BuiltInFormat &f : kDefaultFormats) {
        uint8_t body[kMaxFormatBody];
        const int length = buildFormatBody(f.index, f.code, biff8, body);
        if (formatList.Append(wb::op::kFormat, length, body) != wb::Result::Ok)
            return EngineCode::errMemory1;
    }
    return 0;
}
