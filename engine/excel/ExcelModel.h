// What the application's objects stand for: books as lists of sheets, each sheet either empty or
// a sheet of a stored workbook, with the pictures pasted on it and the page-setup changes made
// to it. Nothing is assembled until a book is saved; the save builds the whole book through the
// workbook engine into a file beside the target and renames it over the target.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/excel/ExcelServer.h"
#include "engine/workbook/api/SheetCopy.h"

namespace excel
{

struct SheetModel {
    std::string name;       // CP932, as the workbook engine keeps names
    std::string sourcePath; // empty: an empty sheet
    int sourceSheet = 0;
    int ownShapes = 0; // shapes the stored sheet holds itself
    std::vector<PastedPicture> pictures;
    long selectedRow = 1, selectedColumn = 1;
    std::optional<long> firstPageNumber; // none: not set
    std::array<std::string, 6> headersFooters;
    std::array<bool, 6> headerFooterSet{};
};

struct SheetNameSetFree {
    void operator()(SheetNameSet *set) const;
};

struct BookModel {
    std::string path; // the stored workbook it was opened from; empty for an added book
    // Read freely; changed only through the members below, which keep the names beside them.
    std::vector<std::shared_ptr<SheetModel>> sheets;
    std::vector<std::string> mergedStyles; // workbooks whose styles were merged in
    size_t active = 0;
    bool open = true;

    void Insert(size_t at, std::shared_ptr<SheetModel> sheet);
    void Erase(size_t at);
    void Rename(SheetModel &sheet, const std::string &name);
    // True when a sheet of the book has the name, letter case aside.
    bool Holds(const std::string &name) const;
    // The name a copy of a sheet named `name` takes among the book's sheets.
    std::string CopyName(const std::string &name);

  private:
    SheetNameSet *Names();
    std::unique_ptr<SheetNameSet, SheetNameSetFree> names_;
};

struct AppModel {
    std::vector<std::shared_ptr<BookModel>> books; // open books in opening order
    bool displayAlerts = true;
};

// A new book with the three sheets a new workbook has.
std::shared_ptr<BookModel> NewBook();
// A stored workbook's sheets (names and shape counts); null when it cannot be read.
std::shared_ptr<BookModel> OpenBook(const std::string &path);
// Writes the book as `path` in `format` (kNormalFormat or kDualFormat) through a file beside it
// that is renamed over it only when complete: S_OK, or E_FAIL with nothing left at `path`'s
// side (an older file at `path` stays as it was) and, in `why` when given, the folder and the
// system's reason a file there could not be made or written (UTF-8).
HRESULT SaveBook(const BookModel &book, const std::string &path, long format, std::string *why = nullptr);

} // namespace excel
