// The number formatter of the view: one cell's stored content and its number-format text become
// the display text the view shows and prints (display-text markers, see DisplayText.h).
//
// The format language is the workbook's: up to four sections separated by ";", conditions,
// colours, digit placeholders, grouping and scaling, percent, scientific notation, fractions,
// dates and times with Japanese eras and weekdays, elapsed times, text sections, literal text,
// fill and blank-of-width characters. Format and cell text are code page 932.
#pragma once

#include <string>
#include <string_view>

namespace view
{

// `cell` says what the cell holds by its first byte and is rewritten with the display text:
//  - empty, or first byte 0: an empty cell; nothing is done.
//  - first byte 1: a number, `value`. The result is kNumberMark and the text, kTextMark and the
//    text when the section holds "@", or empty when a zero falls on an empty later section.
//  - anything else: the cell's text. The result is kTextMark and the text, or the text
//    unchanged when the chosen section has no codes.
// `formatText` "" is General. `doubleMode` nonzero keeps 15 significant digits, else 12.
// `dateMode` is the book's date system: 0 counts serial dates from 1900 (DateParts), 1 from
// 1904-01-01 (serial 0), as a book that says so in its DATEMODE record stores them; elapsed
// times ("[h]") are the same in both.
// Every format text yields some text; the result grows as the format needs.
void FormatCellText(std::string &cell, double value, std::string_view formatText, int doubleMode,
                    int dateMode = 0);

} // namespace view
