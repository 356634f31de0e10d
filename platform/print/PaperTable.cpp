#include "platform/print/PaperTable.h"

#include <array>

namespace print
{

namespace
{

// Windows paper numbers 1..118: name and size (width, length, 0.1 mm, as the print queues give
// them: an inch size rounded to the tenth of a millimetre; 0 where no page is laid out on the
// paper by its number). Numbers Windows leaves unused have no name. Code 12 is B4 as Japanese
// printers print it (JIS, 257 x 364 mm, as the print queues name it), not the 250 x 354 mm the
// code is sometimes given: a page laid out on the smaller paper would break where the printed
// one does not.
const std::array<StandardPaper, kStandardPapers> &Table()
{
    static const std::array<StandardPaper, kStandardPapers> table = {{
        {"Letter", 2159, 2794},
        {"Letter Small", 2159, 2794},
        {"Tabloid", 2794, 4318},
        {"Ledger", 4318, 2794},
        {"Legal", 2159, 3556},
        {"Statement", 1397, 2159},
        {"Executive", 1842, 2667},
        {"A3", 2970, 4200},
        {"A4", 2100, 2970},
        {"A4 Small", 2100, 2970},
        {"A5", 1480, 2100},
        {"B4 (JIS)", 2570, 3640},
        {"B5 (JIS)", 1820, 2570},
        {"Folio", 2159, 3302},
        {"Quarto", 2150, 2750},
        {"10x14", 2540, 3556},
        {"11x17", 2794, 4318},
        {"Note", 2159, 2794},
        {"Envelope #9", 984, 2254},
        {"Envelope #10", 1048, 2413},
        {"Envelope #11", 1143, 2635},
        {"Envelope #12", 1207, 2794},
        {"Envelope #14", 1270, 2921},
        {"C size sheet", 4318, 5588},
        {"D size sheet", 5588, 8636},
        {"E size sheet", 8636, 11176},
        {"Envelope DL", 1100, 2200},
        {"Envelope C5", 1620, 2290},
        {"Envelope C3", 3240, 4580},
        {"Envelope C4", 2290, 3240},
        {"Envelope C6", 1140, 1620},
        {"Envelope C65", 1140, 2290},
        {"Envelope B4", 2500, 3530},
        {"Envelope B5", 1760, 2500},
        {"Envelope B6", 1760, 1250},
        {"Envelope", 1100, 2300},
        {"Envelope Monarch", 984, 1905},
        {"6 3/4 Envelope", 921, 1651},
        {"US Std Fanfold", 3778, 2794},
        {"German Std Fanfold", 2159, 3048},
        {"German Legal Fanfold", 2159, 3302},
        {"B4 (ISO)", 2500, 3530},
        {"Japanese Postcard", 1000, 1480},
        {"9x11", 2286, 2794},
        {"10x11", 2540, 2794},
        {"15x11", 3810, 2794},
        {"Envelope Invite", 2200, 2200},
        {"", 0, 0},
        {"", 0, 0},
        {"Letter Extra", 2413, 3048},
        {"Legal Extra", 2413, 3810},
        {"Tabloid Extra", 2969, 4572},
        {"A4 Extra", 2354, 3223},
        {"Letter Transverse", 0, 0},
        {"A4 Transverse", 0, 0},
        {"Letter Extra Transverse", 0, 0},
        {"Super A", 2270, 3560},
        {"Super B", 3050, 4870},
        {"Letter Plus", 2159, 3223},
        {"A4 Plus", 2100, 3300},
        {"A5 Transverse", 0, 0},
        {"B5 (JIS) Transverse", 0, 0},
        {"A3 Extra", 3220, 4450},
        {"A5 Extra", 1740, 2350},
        {"B5 (ISO) Extra", 2010, 2760},
        {"A2", 4200, 5940},
        {"A3 Transverse", 0, 0},
        {"A3 Extra Transverse", 0, 0},
        {"Japanese Double Postcard", 2000, 1480},
        {"A6", 1050, 1480},
        {"Japanese Envelope Kaku #2", 2400, 3320},
        {"Japanese Envelope Kaku #3", 2160, 2770},
        {"Japanese Envelope Chou #3", 1200, 2350},
        {"Japanese Envelope Chou #4", 900, 2050},
        {"Letter Rotated", 0, 0},
        {"A3 Rotated", 4200, 2970},
        {"A4 Rotated", 2970, 2100},
        {"A5 Rotated", 2100, 1480},
        {"B4 (JIS) Rotated", 0, 0},
        {"B5 (JIS) Rotated", 0, 0},
        {"Japanese Postcard Rotated", 0, 0},
        {"Double Japan Postcard Rotated", 0, 0},
        {"A6 Rotated", 0, 0},
        {"Japan Envelope Kaku #2 Rotated", 0, 0},
        {"Japan Envelope Kaku #3 Rotated", 0, 0},
        {"Japan Envelope Chou #3 Rotated", 0, 0},
        {"Japan Envelope Chou #4 Rotated", 0, 0},
        {"B6 (JIS)", 1280, 1820},
        {"B6 (JIS) Rotated", 0, 0},
        {"12x11", 3048, 2794},
        {"Japan Envelope You #4", 1050, 2350},
        {"Japan Envelope You #4 Rotated", 0, 0},
    }};
    return table;
}

} // namespace

const StandardPaper &StandardPaperAt(int number)
{
    static const StandardPaper none{"", 0, 0};
    if (number < 1 || number > kStandardPapers || !Table()[size_t(number - 1)].name)
        return none;
    return Table()[size_t(number - 1)];
}

int StandardPaperOfSize(int width, int length)
{
    // Sizes are compared to the millimetre: queues round their sizes in several ways.
    for (int n = 1; n <= kStandardPapers; ++n) {
        const StandardPaper &p = Table()[size_t(n - 1)];
        if (p.width > 0 && std::abs(p.width - width) <= 10 && std::abs(p.length - length) <= 10)
            return n;
    }
    return 256;
}

} // namespace print
