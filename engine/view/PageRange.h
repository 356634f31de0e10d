// The page-range text of a print or an output page, as "1-3,5": items separated by ",", each a
// page number from 1 or a span "first-last" of two such numbers with first <= last, blanks around
// the numbers allowed. The empty text names every page, and so does kAllPages, the text a host
// reads back where it gave none: every page however many, for a sheet may run past page 9999. A
// text of any other form names no page, and says why: the caller that takes it from a user or a
// host refuses it, since any reading of it would print or keep other pages than were asked for.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace view
{

// Every page: the text used where none is given. Contains takes every page from 1 for it, while
// Next and Count read its item as written, 1 to 9999 (an output's page numbers are counted so).
inline constexpr const char kAllPages[] = "1-9999";

class PageRange
{
  public:
    explicit PageRange(std::string_view text);

    // Whether the text is of the form above; Fault says why not (UTF-8), empty when it is. It
    // quotes the item at fault where the list has others (QuotedPageText).
    bool Valid() const { return fault_.empty(); }
    const std::string &Fault() const { return fault_; }

    void Rewind() { next_ = 0; }
    // The next item, first to last; false when the list has ended.
    bool Next(long &first, long &last);
    // Whether the text names the page; the every-page text names every page from 1.
    bool Contains(long page) const;
    // Pages the items name, a page named twice counted twice.
    std::int64_t Count() const;

  private:
    std::vector<std::pair<long, long>> spans_;
    bool everyPage_ = false;
    std::size_t next_ = 0;
    std::string fault_;
};

// A page text (UTF-8) as a message quotes it, in 「」: its first kQuotedPageTextBytes bytes of CP932
// at most, cut on a character boundary, with "…" where it was cut. A message that quotes a list
// and an item of it thus stays within the 255 bytes a text the engine hands a host holds, however
// long a list the host gave.
inline constexpr std::size_t kQuotedPageTextBytes = 64;
std::string QuotedPageText(std::string_view text);

// What a print of the page text `text` (UTF-8) answers when it names none of the `total` pages
// there are: the pages asked for and how many there are.
std::string NoPageNamed(std::string_view text, long total);

} // namespace view
