// Row-height factors: how tall a stored row height is drawn, per standard font of a sheet.
// A sheet's rows are stored in points; the view draws a row of h points trunc(F x h / 409) dots
// high, F = trunc(V x dpiY / 300), where V is the factor registered for the sheet's standard
// font face and size (the height in dots at 300 dpi of a 409-point row).
#pragma once

#include <cstdint>
#include <string_view>

namespace view
{

struct RowFactorTable {
    const char *faceName; // code page 932
    std::int32_t reserved;
    double largestSize; // points
    // Entry i is the factor of (i + 10) tenths of a point: the first entry belongs to 1.0 point.
    const std::int16_t *values;
};

// Appends a table (kept, not copied: tables are static data) and returns its slot. The table of
// "ＭＳ Ｐゴシック" is always slot 0.
int RegisterRowFactorTable(const RowFactorTable *table);

// The factor for a face (exact comparison; an unknown face uses the first table) and a size in
// tenths of a point. Sizes above the table's largest, and below 1.0 point, give its first entry.
std::int32_t LookupRowFactor(std::string_view faceName, int sizeTenths);

} // namespace view
