// A page-range text: items separated by ",", each a span "first-last" or a single page "n".
// A number reads as a decimal integer after blanks and an optional sign; a text without digits
// reads 0, and a single page 0 (an empty item included) ends the list. Every query starts from
// the beginning, so asking twice gives the same answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sheltra
{

class PageRange
{
  public:
    explicit PageRange(std::string_view text);

    void Rewind();
    // The next item; false when the list has ended.
    bool Next(long &first, long &last);
    bool Contains(long page);
    // Pages the items name. A reversed or open span ("3-1", "5-") names no page: it adds 0.
    std::int64_t Count();

  private:
    std::string kept_; // the text with "," appended; a text of any length is read whole
    size_t position_ = 0;
};

// True for a page list a host can mean: empty (every page), or items separated by "," each of
// which is a page number from 1 or a span "first-last" of such numbers with first <= last, blanks
// around the numbers allowed. PageRange reads any text, but reads "-5--9,abc" as pages 1 to 5.
bool IsPageList(std::string_view text);

} // namespace sheltra
