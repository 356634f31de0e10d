/*
 * Builds books and sheets, widens a sheet's used range, and makes CopyBook's writable twin of a
 * book. CopyBook copies the plain settings through the base-class slices, then the compound file,
 * then each sheet's settings and record lists, then the book's lists, walking the kLists
 * member-pointer tables. The first failure answers null. The variable table is shared with the
 * source book, and read-back state is copied when present.
 */
#include "engine/workbook/BookData.h"

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/VariableTable.h"

#include <iterator>

using namespace wb;

SheetData::SheetData() = default;

void SheetSettings::WidenUsedRange(int row, int column)
{
    // Cells are ranked by one row-major key, for example row 2 column 3 gives 515, so usedMin and
    // usedMax hold the lowest and highest keys touched, not a rectangle.
    const int32_t key = row * 256 + column;
    if (key < usedMin)
        usedMin = key;
    if (key > usedMax)
        usedMax = key;
}

BookData::BookData() : variables(std::make_shared<VariableTable>()) {}

BookData::~BookData() = default;

// A book is its settings, these members and its lists, nothing else: a member added to BookData
// must be copied by CopyBook (and a list belongs in kLists).
static_assert(sizeof(BookData) == sizeof(BookSettings) + 2 * sizeof(std::unique_ptr<int>) +
                                      sizeof(std::shared_ptr<int>) + sizeof(std::vector<SheetData>) +
                                      sizeof(std::vector<uint8_t>) +
                                      std::size(BookData::kLists) * sizeof(RecordList));

std::unique_ptr<BookData> wb::CopyBook(BookData &book, const std::string &path)
{
    auto copy = std::make_unique<BookData>();
    static_cast<BookSettings &>(*copy) = book;
    // The path is set after the slice assignment, which would otherwise leave the source book's
    // path.
    copy->path = path;
    copy->file = std::make_unique<CompoundBookFile>();
    // A source book without a file cannot be copied, so this answers null before any sheet is
    // sized.
    if (!book.file || Failed(copy->file->CopyFrom(*book.file, path)))
        return nullptr;
    copy->sheets.resize(book.sheets.size());
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        SheetData &to = copy->sheets[i];
        const SheetData &from = book.sheets[i];
        static_cast<SheetSettings &>(to) = from;
        for (RecordList SheetData::*list : SheetData::kLists)
            if (Failed((to.*list).CopyFrom(from.*list)))
                return nullptr;
    }
    for (RecordList BookData::*list : BookData::kLists)
        if (Failed(((*copy).*list).CopyFrom(book.*list)))
            return nullptr;
    copy->variables = book.variables;
    if (book.readBack)
        copy->readBack = std::make_unique<ReadBackState>(*book.readBack);
    return copy;
}
