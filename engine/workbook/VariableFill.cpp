// Putting values at the places of template variables, and finding those places.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/VariableTable.h"
#include "engine/workbook/api/CellValues.h"
#include "engine/workbook/api/EngineErrors.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/ThreadEnd.h"

using namespace wb;

namespace
{

// Passed as the last argument of every Put*Cell call made by the variable fills below.
constexpr int kKeepFormat = 15;

// Writes at every place of the name on the sheet, from the last recorded to the first;
// put(column, row) answers 0 or the code that ends the fill.
template <typename Put> int FillPlaces(int index, int sheet, const char *name, int dx, int dy, const Put &put)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (!name)
        return EngineCode::errVerPoint;
    const VariableTable &variables = *book->variables;
    // An unknown name and a null name both answer errVerPoint, while a known name with no place on
    // this sheet answers errParam below.
    const std::vector<int> *places = variables.PlacesOf(name);
    if (!places)
        return EngineCode::errVerPoint;
    bool placed = false;
    // The first nonzero answer of put ends the walk, leaving the places already written filled and
    // skipping SetTemplateFillMode.
    for (auto at = places->rbegin(); at != places->rend(); ++at) {
        if (variables.SheetOf(*at) == sheet) {
            placed = true;
            if (const int rc = put(variables.ColumnOf(*at) + dx, variables.RowOf(*at) + dy))
                return rc;
        }
    }
    // Template fill mode is switched on after any walk that ran to its end, even one that wrote
    // nothing.
    SetTemplateFillMode(true);
    return placed ? 0 : EngineCode::errParam;
}

// Turns the text CONTINUE of a text box into ANSI without its outer spaces and control bytes. The
// first byte is the flag: with 1, UTF-16LE characters follow; with any other value, the bytes are
// taken as they stand.
std::string TrimmedBoxText(const uint8_t *body, int length)
{
    std::string text;
    if (length < 1)
        return text;
    if (body[0] == 1) {
        // An odd last byte is dropped: a length of 6 gives 2 characters.
        const int count = (length - 1) / 2;
        std::u16string wide(size_t(count), u'\0');
        for (int i = 0; i < count; ++i)
            wide[size_t(i)] = char16_t(GetU16(body + 1 + 2 * i));
        text.resize(size_t(count) * 2);
        text.resize(size_t(std::max(0, NarrowFromWide(text.data(), wide.data(), count))));
    } else {
        text.assign(reinterpret_cast<const char *>(body + 1), size_t(length - 1));
    }
    // Bytes below 33 (space and control bytes) are trimmed from both ends: flag 0 followed by ' ',
    // 'A', 'B', CR gives "AB".
    size_t a = 0, b = text.size();
    while (a < b && static_cast<unsigned char>(text[a]) < 33)
        ++a;
    while (b > a && static_cast<unsigned char>(text[b - 1]) < 33)
        --b;
    return text.substr(a, b - a);
}

// Puts a copy of body, under the old entry's opcode and key, where the old entry stood. previous
// is the entry before old (null when old is first), as Remove needs. When no new entry can be
// made, the old one stays.
void ReplaceEntry(RecordList &list, RecordEntry *old, RecordEntry *previous, const uint8_t *body, int length)
{
    RecordEntry *fresh = RecordList::MakeKeyedEntry(old->opcode, length, body, old->key, length);
    if (!fresh)
        return;
    list.InsertAfter(old, fresh);
    list.Remove(old, previous);
}

} // namespace

static int PutVariableStringUnguarded(int book, int sheet, const char *name, int dx, int dy,
                                      const char *value)
{
    return FillPlaces(book, sheet, name, dx, dy,
                      [&](int c, int r) { return PutStringCell(book, sheet, c, r, value, kKeepFormat); });
}

static int PutVariableLongUnguarded(int book, int sheet, const char *name, int dx, int dy, int32_t value)
{
    return FillPlaces(book, sheet, name, dx, dy,
                      [&](int c, int r) { return PutLongCell(book, sheet, c, r, value, kKeepFormat); });
}

static int PutVariableDoubleUnguarded(int book, int sheet, const char *name, int dx, int dy, double value)
{
    return FillPlaces(book, sheet, name, dx, dy,
                      [&](int c, int r) { return PutDoubleCell(book, sheet, c, r, value, kKeepFormat); });
}

static int PutVariableFormulaUnguarded(int book, int sheet, const char *name, int dx, int dy,
                                       const char *formula)
{
    return FillPlaces(book, sheet, name, dx, dy,
                      [&](int c, int r) { return PutFormulaCell(book, sheet, c, r, formula, kKeepFormat); });
}

// Answers the last-recorded place of the name on the sheet: the walk starts at the name's last
// place and steps back through its earlier places until one lies on the sheet.
static int FindVariableCellIn(int index, int sheet, const char *name, CellPosition &position)
{
    position = CellPosition{};
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (!name)
        return EngineCode::errVerPoint;
    int cursor = -1;
    VariablePlace place{};
    for (;;) {
        const int found = book->variables->FindPlace(name, cursor, place);
        if (found < 0)
            return EngineCode::errVerPoint;
        if (place.sheet == sheet) {
            position = {place.column, place.row};
            return 0;
        }
        // Stepping below the answered index moves the next search before it. A place without an
        // earlier one of its name (found 0) ends the walk with -1, so the cursor never reaches -1,
        // which would restart at the last place.
        --cursor;
        if (found != 1)
            return -1;
    }
}

// The position is written whenever the pointer is not null, as zeros on failure.
int FindVariableCell(int index, int sheet, const char *name, CellPosition *position)
{
    CellPosition answered{};
    const int rc = FindVariableCellIn(index, sheet, name, answered);
    if (position)
        *position = answered;
    return rc;
}

static int NextVariableCellIn(int index, int sheet, const char *name, CellPosition &position, int &cursor,
                              int &found)
{
    position = CellPosition{};
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    // A null name answers errParam here, unlike the errVerPoint of FindVariableCell.
    if (!name)
        return EngineCode::errParam;
    VariablePlace place{};
    // The caller's cursor is left on the place answered; handing it back unchanged answers the
    // same place again.
    const int result = book->variables->FindPlaceOnSheet(sheet, name, cursor, found, place);
    if (result >= 0) {
        position = {place.column, place.row};
        return result;
    }
    // Past the last place the answer differs from "last place" (0), so callers can tell them apart.
    return found == 1 ? EngineCode::errNoData : EngineCode::errParam;
}

// A cursor outside the table starts at the last place. found is read to tell past-the-end
// (errNoData) from no place at all (errParam), so its value before the first call decides that
// answer.
int NextVariableCell(int index, int sheet, const char *name, CellPosition *position, int *cursor, int *found)
{
    // The walk's state lives with the caller; without it there is nothing to walk.
    if (!cursor || !found)
        return EngineCode::errParam;
    CellPosition answered{};
    const int rc = NextVariableCellIn(index, sheet, name, answered, *cursor, *found);
    if (position)
        *position = answered;
    return rc;
}

// Replaces the text of every sheet text box whose trimmed text equals the name, with ASCII case
// ignored, and resets its runs. Each TXO in the drawing list is followed by a text CONTINUE and
// then a runs CONTINUE. continues counts these records, txo marks their TXO, and textBox counts
// the sheet text-box TXOs seen so far.
static int PutVariableTextBoxUnguarded(int index, int sheet, const char *name, const char *text)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (CheckSheet(*book, sheet) != 0 || !name)
        return EngineCode::errParam;
    if (!text)
        text = "";
    SheetData &s = book->sheets[size_t(sheet)];
    const size_t nameLength = std::strlen(name);
    const int textLength = int(std::strlen(text));
    // The largest body is a flag byte and two bytes per text byte: a 100-byte text needs 201
    // bytes.
    if (1 + 2 * textLength > kMaxRecordBody)
        return EngineCode::errLength;

    bool matched = false;
    int textBox = -1;
    RecordEntry *txo = nullptr;
    int continues = 2;
    bool replaced = false;
    uint16_t newCharacters = 0;
    RecordEntry *previous = nullptr;
    for (RecordEntry *e = s.DrawingList.First(); e;) {
        RecordEntry *next = e->next;
        RecordEntry *kept = e;
        if (e->opcode == op::kTxo && !IsSheetTextBox(*e)) {
            txo = nullptr; // a chart's own text is no template variable
        } else if (e->opcode == op::kTxo) {
            ++textBox;
            txo = e;
            continues = 0;
            replaced = false;
        } else if (e->opcode == op::kContinue && txo && continues < 2) {
            if (continues == 0) {
                const std::string boxText = TrimmedBoxText(e->Data(), e->RecordLength());
                if (boxText.size() == nameLength && EqualNoCase(boxText.data(), name, nameLength)) {
                    matched = true;
                    // An empty text leaves the marker box unchanged and answers 0 at the first
                    // match.
                    if (textLength == 0)
                        return 0;
                    std::vector<uint8_t> body(size_t(1 + 2 * textLength));
                    Biff8TextInfo info;
                    // The encoded bytes follow the flag byte, and the body is cut to the bytes
                    // written: 2 ASCII bytes give a 3-byte body with flag 0.
                    const int bytes = EncodeBiff8Text(&info, body.data() + 1, text, textLength);
                    body[0] = info.highByte;
                    body.resize(size_t(1 + bytes));
                    newCharacters = info.count;
                    ReplaceEntry(s.DrawingList, e, previous, body.data(), int(body.size()));
                    // The new entry stands where the old one was, so it follows previous; when
                    // ReplaceEntry made nothing, this finds the old entry.
                    kept = previous ? previous->next : s.DrawingList.First();
                    // Bytes 10 and 11 of the TXO take the new character count when the TXO is long
                    // enough to hold them.
                    if (txo->RecordLength() >= 12)
                        PutU16(txo->Data() + 10, newCharacters);
                    if (textBox < int(s.textBoxVariable.size()))
                        s.textBoxVariable[size_t(textBox)] = 0;
                    replaced = true;
                }
            } else if (replaced) {
                // The runs of a replaced text keep bytes 2 and 3 and zero every other byte; bytes
                // 8 and 9 then take the new character count.
                std::vector<uint8_t> runs(e->Data(), e->Data() + e->RecordLength());
                const uint8_t font0 = runs.size() >= 4 ? runs[2] : 0;
                const uint8_t font1 = runs.size() >= 4 ? runs[3] : 0;
                std::fill(runs.begin(), runs.end(), 0);
                if (runs.size() >= 4) {
                    runs[2] = font0;
                    runs[3] = font1;
                }
                if (runs.size() >= 10)
                    PutU16(runs.data() + 8, newCharacters);
                ReplaceEntry(s.DrawingList, e, previous, runs.data(), int(runs.size()));
                kept = previous ? previous->next : s.DrawingList.First();
                txo = nullptr;
            }
            ++continues;
        }
        // previous follows the entry now standing where e stood, so a later replacement removes
        // its entry with the right neighbour.
        previous = kept;
        e = next;
    }
    return matched ? 0 : EngineCode::errParam;
}

// Each public fill runs its unguarded form and turns any exception except ThreadEnd into
// errMemory1; ThreadEnd passes on to the caller.
int PutVariableString(int book, int sheet, const char *name, int dx, int dy, const char *value)
{
    try {
        return PutVariableStringUnguarded(book, sheet, name, dx, dy, value);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int PutVariableLong(int book, int sheet, const char *name, int dx, int dy, int32_t value)
{
    try {
        return PutVariableLongUnguarded(book, sheet, name, dx, dy, value);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int PutVariableDouble(int book, int sheet, const char *name, int dx, int dy, double value)
{
    try {
        return PutVariableDoubleUnguarded(book, sheet, name, dx, dy, value);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int PutVariableFormula(int book, int sheet, const char *name, int dx, int dy, const char *formula)
{
    try {
        return PutVariableFormulaUnguarded(book, sheet, name, dx, dy, formula);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}

int PutVariableTextBox(int index, int sheet, const char *name, const char *text)
{
    try {
        return PutVariableTextBoxUnguarded(index, sheet, name, text);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return EngineCode::errMemory1;
    }
}
