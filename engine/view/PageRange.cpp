#include "engine/view/PageRange.h"

#include "platform/text/text.h"

#include <algorithm>
#include <cctype>
#include <climits>

namespace view
{

namespace
{

// A page number at `at`, blanks around it skipped; `at` moves past it. False when no digit
// stands there; `number` is then 0. A number beyond what a long holds reads as the largest.
bool ReadNumber(std::string_view text, std::size_t &at, long &number)
{
    while (at < text.size() && text[at] == ' ')
        ++at;
    const std::size_t digits = at;
    long value = 0;
    for (; at < text.size() && std::isdigit(static_cast<unsigned char>(text[at])); ++at) {
        const int digit = text[at] - '0';
        value = value > (LONG_MAX - digit) / 10 ? LONG_MAX : value * 10 + digit;
    }
    const bool read = at > digits;
    while (at < text.size() && text[at] == ' ')
        ++at;
    number = value;
    return read;
}

// Why `item` (one item of the list, without its ",") is no page number or span; empty when it is
// one, with the span in `span`. The item is named only where the list has others: a list of one
// item is named by whoever quotes the list, and named twice a long one would fill the message.
std::string ItemFault(std::string_view item, bool wholeList, std::pair<long, long> &span)
{
    const auto fault = [&](const char *joint, const char *why) {
        return wholeList ? std::string(why) : QuotedPageText(item) + joint + why;
    };
    if (item.find_first_not_of(' ') == std::string_view::npos)
        return "空の項目があります";
    std::size_t at = 0;
    long first = 0, last = 0;
    const bool hasFirst = ReadNumber(item, at, first);
    bool hasLast = true;
    last = first;
    const bool isSpan = at < item.size() && item[at] == '-';
    if (isSpan)
        hasLast = ReadNumber(item, ++at, last);
    if (!hasFirst || !hasLast || at != item.size())
        return fault("は", "ページ番号でも「3-5」のような範囲でもありません");
    if (first < 1 || last < 1)
        return fault(": ", "ページ番号は 1 から数えます");
    if (last < first)
        return fault(": ", "範囲の始めが終わりより後ろです");
    span = {first, last};
    return {};
}

} // namespace

PageRange::PageRange(std::string_view text)
{
    if (text.empty())
        text = kAllPages;
    everyPage_ = text == kAllPages;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        std::pair<long, long> span;
        fault_ = ItemFault(text.substr(start, comma - start), start == 0 && comma == text.size(), span);
        if (!fault_.empty()) {
            spans_.clear();
            return;
        }
        spans_.push_back(span);
        if (comma == text.size())
            return;
        start = comma + 1;
    }
}

bool PageRange::Next(long &first, long &last)
{
    if (next_ >= spans_.size())
        return false;
    first = spans_[next_].first;
    last = spans_[next_].second;
    ++next_;
    return true;
}

bool PageRange::Contains(long page) const
{
    if (everyPage_)
        return page >= 1;
    return std::any_of(spans_.begin(), spans_.end(),
                       [page](const auto &span) { return span.first <= page && page <= span.second; });
}

std::int64_t PageRange::Count() const
{
    std::int64_t count = 0;
    for (const auto &[first, last] : spans_)
        count += static_cast<std::int64_t>(last) - first + 1;
    return count;
}

std::string QuotedPageText(std::string_view text)
{
    const std::string cp932 = text::toCp932(text, true);
    const std::size_t kept = text::cp932Prefix(cp932, kQuotedPageTextBytes);
    if (kept == cp932.size())
        return "「" + std::string(text) + "」";
    return "「" + text::fromCp932(std::string_view(cp932).substr(0, kept), true) + "…」";
}

std::string NoPageNamed(std::string_view text, long total)
{
    return "印刷するページ" + QuotedPageText(text) + "はありません: 出力は " + std::to_string(total) +
           " ページです";
}

} // namespace view
