// What the formula compiler needs to know of the book a formula goes into: its sheets for
// references such as Sheet2!A1, its one EXTERNSHEET list (BIFF8) where such references find or
// get their entry, and its defined names.
#pragma once

#include <string>

namespace wb
{

struct BookData;

class FormulaBookContext
{
  public:
    virtual ~FormulaBookContext() = default;
    // 0-based index of the sheet called `name` (CP932; ASCII letters compared without case),
    // or -1 when the book has no such sheet.
    virtual int FindSheet(const std::string &name) const = 0;
    // Index of the book's EXTERNSHEET entry that covers sheets first..last of the book itself,
    // found or added; -1 when none can be added.
    virtual int ExternSheetEntry(int firstSheet, int lastSheet) = 0;
    // 1-based index of the book's NAME record called `name` (ASCII letters compared without
    // case), or 0 when there is none.
    virtual int FindDefinedName(const std::string &name) const = 0;
};

// The context of an open writable book: its sheet names, its NAME records and the EXTERNSHEET
// copy that is written back when the book is closed. New entries point at the book's own
// SUPBOOK record (the one that stands for the book itself); a book without any SUPBOOK gets
// that record at the front of its NameList with the first entry. A book whose SUPBOOK records
// all stand for other files takes no entry.
class BookFormulaContext : public FormulaBookContext
{
  public:
    BookFormulaContext(BookData &book, bool biff8) : book_(book), biff8_(biff8) {}
    int FindSheet(const std::string &name) const override;
    int ExternSheetEntry(int firstSheet, int lastSheet) override;
    int FindDefinedName(const std::string &name) const override;

  private:
    BookData &book_;
    bool biff8_;
};

} // namespace wb
