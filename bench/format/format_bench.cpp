// The number formatter's throughput on a numeric and a date subset. "print" writes every shown
// text (markers removed) for the comparison with Python; "time N" formats N cells per subset
// and prints calls per second (median, min and max of five runs); "floor N" does the same with
// the C library's snprintf (numbers) and strftime (dates) on the nearest C formats, the floor
// any formatter is measured against.
#include "engine/view/NumberFormat.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace
{

struct Subset {
    const char *name;
    std::vector<const char *> formats;
    double (*value)(int i);
};

constexpr int kValues = 1000;

double Plain(int i)
{
    return double(i * 7919 % 1000003) / 97.0;
}
double Percent(int i)
{
    return Plain(i) / 1000.0;
}
double Serial(int i)
{
    return double(20000 + i * 37 % 30000) + double(i * 4099 % 86400) / 86400.0;
}

const Subset kSubsets[] = {
    {"numeric", {"#,##0", "#,##0.00", "0.00%", "000000", "0.000E+00", "0.0"}, nullptr},
    {"dates", {"yyyy/mm/dd", "yyyy/mm/dd hh:mm:ss", "hh:mm"}, Serial},
};

double ValueFor(const Subset &s, const char *format, int i)
{
    if (s.value)
        return s.value(i);
    return std::strchr(format, '%') ? Percent(i) : Plain(i);
}

std::string Shown(const std::string &cell)
{
    std::string out;
    for (char c : cell)
        if (c != 1 && c != 2)
            out += c;
    return out;
}

// The C library's nearest form of each format: what the floor formats.
void FloorText(std::string &cell, const char *format, double v)
{
    char text[64];
    if (std::strstr(format, "yy") || std::strstr(format, "hh")) {
        // Serial days from 1899-12-30 to a calendar time, as the spreadsheet counts them.
        const auto seconds = static_cast<time_t>(std::llround((v - 25569.0) * 86400.0));
        std::tm t{};
        gmtime_r(&seconds, &t);
        const char *c = std::strcmp(format, "yyyy/mm/dd") == 0            ? "%Y/%m/%d"
                        : std::strcmp(format, "yyyy/mm/dd hh:mm:ss") == 0 ? "%Y/%m/%d %H:%M:%S"
                                                                          : "%H:%M";
        cell.assign(text, std::strftime(text, sizeof text, c, &t));
        return;
    }
    const char *c = std::strcmp(format, "#,##0") == 0       ? "%.0f"
                    : std::strcmp(format, "#,##0.00") == 0  ? "%.2f"
                    : std::strcmp(format, "0.00%") == 0     ? "%.2f%%"
                    : std::strcmp(format, "000000") == 0    ? "%06.0f"
                    : std::strcmp(format, "0.000E+00") == 0 ? "%.3E"
                                                            : "%.1f";
    if (std::strchr(format, '%'))
        v *= 100;
    const int n = std::snprintf(text, sizeof text, c, v);
    cell.assign(text, size_t(std::max(0, n)));
}

} // namespace

int main(int argc, char **argv)
{
    const bool print = argc > 1 && std::strcmp(argv[1], "print") == 0;
    const bool cFloor = argc > 1 && std::strcmp(argv[1], "floor") == 0;
    const long calls = argc > 2 ? std::atol(argv[2]) : 1000000;
    std::string cell;
    const char *only = argc > 3 ? argv[3] : nullptr;
    for (const Subset &s : kSubsets) {
        if (only != nullptr && std::strcmp(only, s.name) != 0)
            continue;
        if (print) {
            for (const char *f : s.formats)
                for (int i = 0; i < kValues; ++i) {
                    cell.assign(1, '\x01');
                    view::FormatCellText(cell, ValueFor(s, f, i), f, 0);
                    std::printf("%s\t%d\t%s\n", f, i, Shown(cell).c_str());
                }
            continue;
        }
        std::vector<std::pair<const char *, double>> work;
        for (const char *f : s.formats)
            for (int i = 0; i < kValues; ++i)
                work.emplace_back(f, ValueFor(s, f, i));
        // Five runs: their median is the figure, min and max show how steady the machine was.
        std::vector<double> rates;
        std::size_t bytes = 0;
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            // A wrapping index, not n % size: a division per call would be timed with the cell.
            std::size_t next = 0;
            for (long n = 0; n < calls; ++n) {
                const auto &[f, v] = work[next];
                if (++next == work.size())
                    next = 0;
                if (cFloor) {
                    FloorText(cell, f, v);
                } else {
                    cell.assign(1, '\x01');
                    view::FormatCellText(cell, v, f, 0);
                }
                bytes += cell.size();
            }
            const double seconds =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            rates.push_back(double(calls) / seconds);
        }
        std::sort(rates.begin(), rates.end());
        std::printf("%s\t%.0f\t%.0f\t%.0f\t%zu\n", s.name, rates[2], rates[0], rates[4], bytes);
    }
    return 0;
}
