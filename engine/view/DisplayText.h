// Display text: the bytes in which the view keeps every text it draws. The text is code page
// 932 with an explicit length; byte values 1 to 13 are markers that carry what plain text
// cannot (alignment hints, hidden and fill characters, colours, fonts, line feeds). The number
// formatter and the header and footer expansion write them; the cell-text drawer reads them.
// A double-byte character is a lead byte 0x81-0x9F or 0xE0-0xFC and the byte after it, so a
// marker value can never be mistaken for half of a character.
#pragma once

namespace view
{

enum DisplayMarker : unsigned char {
    // First byte only: the text is a number, so a General alignment becomes right.
    kNumberMark = 1,
    // First byte only: the text is a text (or a number shown through an "@" section).
    kTextMark = 2,
    // Followed by one character that takes its width but is not drawn ("_)" of a format).
    kHiddenChar = 3,
    // Followed by one character repeated to fill the rest of the line ("*-" of a format).
    kFillChar = 4,
    // Followed by 4 bytes: a Windows colour value (0x00BBGGRR), little-endian.
    kColourValue = 5,
    // Followed by one byte of style bits: 1 bold, 2 italic, 4 strike-through, 8 superscript,
    // 16 subscript.
    kFontStyle = 6,
    // Followed by one byte: 0 no underline, 1 single, 2 double.
    kUnderline = 7,
    // Followed by a face name and a NUL byte.
    kFontName = 8,
    // Followed by 8 bytes: the font size in points, a little-endian IEEE double.
    kFontSize = 9,
    // Ends the line.
    kLineFeed = 10,
    // Followed by one byte: a palette index of the book (8 black ... 15 cyan).
    kPaletteColour = 11,
    // Not a marker: drawn and measured as an ordinary character.
    kPlainByte12 = 12,
    // Carriage return: ignored.
    kCarriageReturn = 13,
};

enum DisplayFontStyle : unsigned char {
    kStyleBold = 1,
    kStyleItalic = 2,
    kStyleStrike = 4,
    kStyleSuperscript = 8,
    kStyleSubscript = 16,
};

enum DisplayUnderline : unsigned char {
    kUnderlineNone = 0,
    kUnderlineSingle = 1,
    kUnderlineDouble = 2,
};

} // namespace view
