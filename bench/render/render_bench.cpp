// Benchmark of the page renderer's cell texts and borders beside what cairo offers itself:
// 20,000 cell texts (Japanese, numbers, dates, Latin; left, centred, right, General; some
// wrapped) through DrawCellText beside a pango_cairo layout of the same strings in the same
// rectangles with its own wrap and alignment; the 13 border styles on 20,000 cell edges through
// DrawBorderLine beside cairo's own dashed strokes of the same widths and dashes. Each onto a
// 600 dpi image surface (an A4 page drawn over and over) and into a PDF (written to nowhere,
// finished and all), and the layout alone (ours on a recorder, pango measured without drawing).
// Prints one line per side and target: the microseconds per cell of each run.
//   bench_render [runs [name]]   (a name runs that measure alone, for a profiler)
//   bench_render ink [folder]    (the pixels each side inks on one page; PNGs into the folder)
#include "engine/view/PageRenderer.h"
#include "platform/text/text.h"

#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int kDpi = 600;
constexpr int kPageWidth = 4961, kPageHeight = 7016; // A4 at 600 dpi
constexpr int kCells = 20000;
constexpr int kColumns = 10, kRows = 30;
constexpr int kCellWidth = 450, kCellHeight = 220;
constexpr int kLeft = 230, kTop = 200;
constexpr double kPoints = 11;
// The em the renderer's fonts get at 600 dpi and a print scale of 100 %: 600 x 96 % x 11 / 72.
constexpr int kEmPixels = 600 * 96 / 100 * 11 / 72;

struct Cell {
    std::string runStream; // code page 932 with the run's markers, as the page model keeps it
    std::string utf8;      // the same characters for pango
    view::IntRect rect;
    int horizontal = 0, vertical = 1;
    bool wrap = false;
    bool number = false; // General alignment: numbers to the right, texts to the left
};

std::string FontHeader(const std::string &face)
{
    std::string s(1, char(8));
    s += face;
    s += '\0';
    double points = kPoints;
    s += char(9);
    s.append(reinterpret_cast<const char *>(&points), 8);
    s += {char(5), 0, 0, 0, 0, char(6), 0, char(7), 0};
    return s;
}

std::vector<Cell> MakeCells()
{
    const std::string face = text::toCp932("ＭＳ Ｐゴシック");
    const std::string header = FontHeader(face);
    std::vector<Cell> cells;
    char buffer[256];
    for (int i = 0; i < kCells; ++i) {
        Cell c;
        const int onPage = i % (kColumns * kRows);
        const int x = kLeft + (onPage % kColumns) * kCellWidth, y = kTop + (onPage / kColumns) * kCellHeight;
        c.rect = {x, y, x + kCellWidth, y + kCellHeight};
        bool number = false;
        switch (i % 8) {
        case 0:
            std::snprintf(buffer, sizeof buffer, "写真番号 No.%d", i);
            c.horizontal = 1;
            break;
        case 1:
            std::snprintf(buffer, sizeof buffer, "%d,%03d,%03d", i % 97, (i * 7) % 1000, (i * 13) % 1000);
            number = true;
            break;
        case 2:
            std::snprintf(buffer, sizeof buffer, "市道改良工事（その%d）", i % 9 + 1);
            c.horizontal = 2;
            break;
        case 3:
            std::snprintf(buffer, sizeof buffer, "令和5年%d月%d日", i % 12 + 1, i % 28 + 1);
            c.vertical = 2;
            break;
        case 4:
            std::snprintf(buffer, sizeof buffer, "撮影箇所：第%d工区 北側擁壁の基礎部分", i % 20 + 1);
            c.wrap = true;
            c.horizontal = 1;
            c.vertical = 0;
            break;
        case 5:
            std::snprintf(buffer, sizeof buffer, "Kesmar ledger %d", i);
            c.horizontal = 3;
            break;
        case 6:
            std::snprintf(buffer, sizeof buffer, "%d.%02d", i % 1000, i % 100);
            number = true;
            break;
        default:
            std::snprintf(buffer, sizeof buffer, "備考 remarks %d 件の確認済み", i % 50);
            c.wrap = true;
            c.horizontal = 2;
            break;
        }
        c.utf8 = buffer;
        c.runStream = (number ? std::string(1, char(1)) : "") + header + text::toCp932(buffer);
        c.number = number;
        if (number)
            c.horizontal = 0;
        cells.push_back(std::move(c));
    }
    return cells;
}

// ------------------------------------------------------------------------------------ timing

using Clock = std::chrono::steady_clock;

double Seconds(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool Discard(const unsigned char *, std::size_t)
{
    return true;
}

cairo_status_t DiscardStream(void *, const unsigned char *, unsigned int)
{
    return CAIRO_STATUS_SUCCESS;
}

int PageOf(int i)
{
    return i / (kColumns * kRows);
}

// ------------------------------------------------------------------------------ our renderer

void Setup(view::PageRenderer &r, gdi::Painter &dc)
{
    r.SetDC(dc);
    r.SetResolution(kDpi, kDpi);
    r.SetScale(100);
    r.SetLogicalDpi(96);
    r.defaultFont.faceName = text::toCp932("ＭＳ Ｐゴシック");
    r.defaultFont.size = kPoints;
}

void OurTexts(view::PageRenderer &r, const std::vector<Cell> &cells, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        const Cell &c = cells[i];
        view::CellTextRequest q;
        q.text = c.runStream;
        q.layout = q.drawing = q.clip = c.rect;
        q.horizontal = c.horizontal;
        q.vertical = c.vertical;
        q.wrap = c.wrap;
        r.DrawCellText(q);
    }
}

void OurBorders(view::PageRenderer &r, const std::vector<Cell> &cells, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i) {
        const view::IntRect &b = cells[i].rect;
        const int style = int(i % 13) + 1;
        if (i % 2 == 0)
            r.DrawBorderLine(b.left, b.bottom, b.right, b.bottom, style << 24, 8);
        else
            r.DrawBorderLine(b.right, b.top, b.right, b.bottom, style << 24, 8);
    }
}

using OurPass = void (*)(view::PageRenderer &, const std::vector<Cell> &, std::size_t, std::size_t);

void OnImage(gdi::ImageSurface &image, const std::vector<Cell> &cells, OurPass pass)
{
    gdi::Painter dc(image.Target());
    view::PageRenderer r;
    Setup(r, dc);
    pass(r, cells, 0, cells.size());
}

void OnPaper(const std::vector<Cell> &cells, OurPass pass)
{
    gdi::PdfDocument document(Discard, kDpi, kDpi);
    view::PageRenderer r;
    for (std::size_t from = 0; from < cells.size();) {
        std::size_t to = from;
        while (to < cells.size() && PageOf(int(to)) == PageOf(int(from)))
            ++to;
        gdi::Painter dc(document.StartPage(kPageWidth, kPageHeight));
        Setup(r, dc);
        pass(r, cells, from, to);
        from = to;
    }
    if (!document.Finish())
        std::abort();
}

// Our texts' pixels alone: each page's glyph runs and clips, recorded once, played onto the
// image. What is left is cairo and pixman compositing the glyphs, which pango's side pays too:
// the floor of our time on the image, and pango's time over it the best ratio reachable.
std::vector<gdi::Recording> RecordPages(const std::vector<Cell> &cells)
{
    std::vector<gdi::Recording> pages;
    gdi::Recorder recorder;
    gdi::Painter dc(recorder);
    view::PageRenderer r;
    Setup(r, dc);
    for (std::size_t from = 0; from < cells.size();) {
        std::size_t to = from;
        while (to < cells.size() && PageOf(int(to)) == PageOf(int(from)))
            ++to;
        OurTexts(r, cells, from, to);
        pages.push_back(recorder.Take());
        from = to;
    }
    return pages;
}

// The layout without the pixels: the same texts on a recorder, which keeps each glyph run as it
// comes (what is left when the glyph rasteriser, shared by both sides, is taken away).
void OnRecorder(const std::vector<Cell> &cells)
{
    RecordPages(cells);
}

void Replay(gdi::ImageSurface &image, const std::vector<gdi::Recording> &pages)
{
    for (const gdi::Recording &page : pages)
        page.Play(image.Target());
}

// -------------------------------------------------------------------------- pango and cairo

// The 13 styles in pixels at 600 dpi as the renderer lays them: a bar w + 1 pixels across (GDI
// fills both edges), w / 2 one side of the line and the rest the other; dashes one pixel longer
// and their gaps one shorter (a dash covers its last pixel); double lines two bars u apart.
struct StrokeStyle {
    int w = 0;
    std::vector<double> dashes; // as stroked: on + 1, off - 1
    std::vector<int> plain;     // as the table says, for the slanted dashes
    bool twice = false, slanted = false;
};

std::vector<StrokeStyle> StrokeStyles()
{
    std::vector<StrokeStyle> styles(14);
    for (int s = 1; s <= 13; ++s) {
        const view::DashTable &t = view::BorderDashTable[s];
        StrokeStyle &out = styles[s];
        out.twice = t[0] & view::kDoubleLine;
        out.slanted = t[0] & view::kSlantedEnds;
        out.w = (t[1] == view::kHairWidth ? 0 : t[1]) * kDpi * 100 / 57600;
        if (t[2] != view::kContinuous)
            for (int i = 2; i < 16 && t[i] != 0; ++i)
                out.plain.push_back(std::max(2, t[i] * kDpi * 100 / 57600));
        for (std::size_t i = 0; i < out.plain.size(); ++i)
            out.dashes.push_back(out.plain[i] + (i % 2 ? -1 : 1));
    }
    return styles;
}

// Style 13's dashes from `begin` to `end` along the line at `across`: parallelograms whose ends
// lean at 135 degrees, the rhythm laid from device 0, added to the path for one fill.
void SlantedDashes(cairo_t *cr, bool horizontal, double across, int begin, int end, const StrokeStyle &s)
{
    const double h1 = s.w / 2, h2 = s.w - s.w / 2;
    int period = 0;
    for (int d : s.plain)
        period += d;
    auto corner = [&](double along, double side) {
        // `side` pixels off the line, leaning back along it at 45 degrees.
        if (horizontal)
            cairo_line_to(cr, along - side * M_SQRT1_2, across + side * M_SQRT1_2);
        else
            cairo_line_to(cr, across - side * M_SQRT1_2, along - side * M_SQRT1_2);
    };
    for (int at = begin - ((begin % period) + period) % period; at < end;) {
        for (std::size_t i = 0; i < s.plain.size(); i += 2) {
            const int from = std::max(at, begin), to = std::min(at + s.plain[i], end);
            if (from < to) {
                cairo_new_sub_path(cr);
                corner(from, h1);
                corner(to, h1);
                corner(to, -h2);
                corner(from, -h2);
                cairo_close_path(cr);
            }
            at += s.plain[i] + s.plain[i + 1];
        }
    }
}

void CairoBorders(cairo_t *cr, const std::vector<Cell> &cells, std::size_t from, std::size_t to,
                  const std::vector<StrokeStyle> &styles)
{
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    const int u = std::max(3, kDpi * 14 * 100 / 57600);
    for (std::size_t i = from; i < to; ++i) {
        const view::IntRect &b = cells[i].rect;
        const StrokeStyle &s = styles[i % 13 + 1];
        const bool horizontal = i % 2 == 0;
        // Horizontal borders reach over the corners, w / 2 before and the rest after.
        const int begin = horizontal ? b.left - s.w / 2 : b.top;
        const int end = horizontal ? b.right + s.w - s.w / 2 + 1 : b.bottom + 1;
        const int line = horizontal ? b.bottom : b.right;
        if (s.slanted) {
            cairo_new_path(cr);
            SlantedDashes(cr, horizontal, line, begin, end, s);
            cairo_fill(cr);
            continue;
        }
        cairo_set_line_width(cr, s.w + 1);
        // The rhythm from device 0, as the renderer lays it.
        cairo_set_dash(cr, s.dashes.data(), int(s.dashes.size()), begin);
        for (int k = 0; k < (s.twice ? 2 : 1); ++k) {
            // The bar's pixels run from line - (w - w / 2) to line + w / 2, both included.
            const int shift = s.twice ? (k ? -(u - u / 2) : u / 2) : 0;
            const double middle = line + shift + (s.w / 2 - (s.w - s.w / 2) + 1) / 2.0;
            if (horizontal) {
                cairo_move_to(cr, begin, middle);
                cairo_line_to(cr, end, middle);
            } else {
                cairo_move_to(cr, middle, begin);
                cairo_line_to(cr, middle, end);
            }
            cairo_stroke(cr);
        }
    }
}

struct PangoSide {
    PangoLayout *layout = nullptr;
    PangoFontDescription *font = nullptr;

    explicit PangoSide(cairo_t *cr)
    {
        cairo_font_options_t *options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        layout = pango_cairo_create_layout(cr);
        pango_cairo_context_set_font_options(pango_layout_get_context(layout), options);
        pango_layout_context_changed(layout);
        cairo_font_options_destroy(options);
        font = pango_font_description_from_string("IPAPGothic");
        pango_font_description_set_absolute_size(font, kEmPixels * PANGO_SCALE);
        pango_layout_set_font_description(layout, font);
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
        // Our lines lie 5/300 inch apart; pango's would touch.
        pango_layout_set_spacing(layout, kDpi * 5 / 300 * PANGO_SCALE);
    }
    ~PangoSide()
    {
        pango_font_description_free(font);
        g_object_unref(layout);
    }
    PangoSide(const PangoSide &) = delete;
    PangoSide &operator=(const PangoSide &) = delete;

    // The layouts alone: itemised, shaped, broken and measured, as they would be drawn.
    void Layouts(const std::vector<Cell> &cells)
    {
        for (const Cell &c : cells) {
            pango_layout_set_text(layout, c.utf8.c_str(), -1);
            pango_layout_set_width(layout, c.wrap ? (c.rect.right - c.rect.left) * PANGO_SCALE : -1);
            pango_layout_set_alignment(layout, c.horizontal == 2   ? PANGO_ALIGN_CENTER
                                               : c.horizontal == 3 ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_LEFT);
            int lw = 0, lh = 0;
            pango_layout_get_pixel_size(layout, &lw, &lh);
            PangoLayoutIter *lines = pango_layout_get_iter(layout);
            do {
                PangoRectangle ink, logical;
                pango_layout_iter_get_line_extents(lines, &ink, &logical);
            } while (pango_layout_iter_next_line(lines));
            pango_layout_iter_free(lines);
        }
    }

    void Texts(cairo_t *cr, const std::vector<Cell> &cells, std::size_t from, std::size_t to)
    {
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (std::size_t i = from; i < to; ++i) {
            const Cell &c = cells[i];
            const int w = c.rect.right - c.rect.left, h = c.rect.bottom - c.rect.top;
            pango_layout_set_text(layout, c.utf8.c_str(), -1);
            pango_layout_set_width(layout, c.wrap ? w * PANGO_SCALE : -1);
            pango_layout_set_alignment(layout, c.horizontal == 2   ? PANGO_ALIGN_CENTER
                                               : c.horizontal == 3 ? PANGO_ALIGN_RIGHT
                                                                   : PANGO_ALIGN_LEFT);
            int lw = 0, lh = 0;
            pango_layout_get_pixel_size(layout, &lw, &lh);
            int x = c.rect.left;
            if (!c.wrap)
                x = c.horizontal == 2                                      ? x + (w - lw) / 2
                    : c.horizontal == 3 || (c.horizontal == 0 && c.number) ? x + w - lw
                                                                           : x;
            const int y = c.vertical == 0   ? c.rect.top
                          : c.vertical == 2 ? c.rect.bottom - lh
                                            : c.rect.top + (h - lh) / 2;
            cairo_save(cr);
            cairo_rectangle(cr, c.rect.left, c.rect.top, w, h);
            cairo_clip(cr);
            cairo_move_to(cr, x, y);
            pango_cairo_show_layout(cr, layout);
            cairo_restore(cr);
        }
    }
};

enum class Work { PangoTexts, CairoBorders };

void PangoLayoutsOnly(cairo_surface_t *surface, const std::vector<Cell> &cells)
{
    cairo_t *cr = cairo_create(surface);
    {
        PangoSide pango(cr);
        pango.Layouts(cells);
    }
    cairo_destroy(cr);
}

void CairoOnImage(cairo_surface_t *surface, const std::vector<Cell> &cells, Work work,
                  const std::vector<StrokeStyle> &styles)
{
    cairo_t *cr = cairo_create(surface);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    if (work == Work::PangoTexts) {
        PangoSide pango(cr);
        pango.Texts(cr, cells, 0, cells.size());
    } else {
        CairoBorders(cr, cells, 0, cells.size(), styles);
    }
    cairo_destroy(cr);
}

void CairoOnPaper(const std::vector<Cell> &cells, Work work, const std::vector<StrokeStyle> &styles)
{
    cairo_surface_t *surface = cairo_pdf_surface_create_for_stream(DiscardStream, nullptr, 1, 1);
    cairo_t *cr = cairo_create(surface);
    cairo_scale(cr, 72.0 / kDpi, 72.0 / kDpi);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    {
        PangoSide pango(cr);
        for (std::size_t from = 0; from < cells.size();) {
            std::size_t to = from;
            while (to < cells.size() && PageOf(int(to)) == PageOf(int(from)))
                ++to;
            cairo_pdf_surface_set_size(surface, kPageWidth * 72.0 / kDpi, kPageHeight * 72.0 / kDpi);
            if (work == Work::PangoTexts)
                pango.Texts(cr, cells, from, to);
            else
                CairoBorders(cr, cells, from, to, styles);
            cairo_show_page(cr);
            from = to;
        }
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS)
        std::abort();
    cairo_surface_destroy(surface);
}

// The pixels each side inks for one page of cells on a white page (the like-with-like check):
// one line per work, ours then the other side's count.
void PrintInk(const std::vector<Cell> &all, const std::vector<StrokeStyle> &styles, const char *pngFolder)
{
    const std::vector<Cell> cells(all.begin(), all.begin() + kColumns * kRows);
    auto inked = [](const std::uint8_t *data, int stride) {
        long n = 0;
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x)
                n += (reinterpret_cast<const std::uint32_t *>(data + std::size_t(y) * stride)[x] &
                      0xFFFFFF) != 0xFFFFFF;
        return n;
    };
    for (Work work : {Work::PangoTexts, Work::CairoBorders}) {
        gdi::ImageSurface image(kPageWidth, kPageHeight);
        OnImage(image, cells, work == Work::PangoTexts ? OurTexts : OurBorders);
        cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, kPageHeight);
        cairo_t *cr = cairo_create(surface);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_destroy(cr);
        CairoOnImage(surface, cells, work, styles);
        cairo_surface_flush(surface);
        const std::string name = work == Work::PangoTexts ? "texts" : "borders";
        if (pngFolder) {
            image.WritePng(std::string(pngFolder) + "/" + name + "-ours.png");
            cairo_surface_write_to_png(surface, (std::string(pngFolder) + "/" + name + "-other.png").c_str());
        }
        std::printf("ink-%s %ld %ld\n", work == Work::PangoTexts ? "texts" : "borders",
                    inked(image.Data(), image.Stride()),
                    inked(cairo_image_surface_get_data(surface), cairo_image_surface_get_stride(surface)));
        cairo_surface_destroy(surface);
    }
}

} // namespace

int main(int argc, char **argv)
{
    const std::vector<Cell> cells = MakeCells();
    const std::vector<StrokeStyle> styles = StrokeStyles();
    if (argc > 1 && std::strcmp(argv[1], "ink") == 0) {
        PrintInk(cells, styles, argc > 2 ? argv[2] : nullptr);
        return 0;
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    gdi::ImageSurface image(kPageWidth, kPageHeight);
    cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPageWidth, kPageHeight);
    const std::vector<gdi::Recording> pages = RecordPages(cells);

    struct Measure {
        const char *name;
        std::function<void()> work;
        std::vector<double> seconds;
    };
    std::vector<Measure> measures = {
        {"texts-image-ours", [&] { OnImage(image, cells, OurTexts); }, {}},
        {"texts-image-pango", [&] { CairoOnImage(surface, cells, Work::PangoTexts, styles); }, {}},
        {"texts-pdf-ours", [&] { OnPaper(cells, OurTexts); }, {}},
        {"texts-pdf-pango", [&] { CairoOnPaper(cells, Work::PangoTexts, styles); }, {}},
        {"texts-layout-ours", [&] { OnRecorder(cells); }, {}},
        {"texts-replay-ours", [&] { Replay(image, pages); }, {}},
        {"texts-layout-pango", [&] { PangoLayoutsOnly(surface, cells); }, {}},
        {"borders-image-ours", [&] { OnImage(image, cells, OurBorders); }, {}},
        {"borders-image-cairo", [&] { CairoOnImage(surface, cells, Work::CairoBorders, styles); }, {}},
        {"borders-pdf-ours", [&] { OnPaper(cells, OurBorders); }, {}},
        {"borders-pdf-cairo", [&] { CairoOnPaper(cells, Work::CairoBorders, styles); }, {}},
    };
    if (argc > 2)
        std::erase_if(measures, [&](const Measure &m) { return std::strcmp(m.name, argv[2]) != 0; });
    // One pass unmeasured: fonts found, glyphs cached on both sides.
    for (Measure &m : measures)
        m.work();
    // Runs interleaved, so a busy moment of the machine falls on both sides alike.
    for (int run = 0; run < runs; ++run)
        for (Measure &m : measures)
            m.seconds.push_back(Seconds(m.work));
    for (Measure &m : measures) {
        std::sort(m.seconds.begin(), m.seconds.end());
        std::printf("%s", m.name);
        for (double s : m.seconds)
            std::printf(" %.3f", s * 1e6 / kCells);
        std::printf("\n");
    }
    cairo_surface_destroy(surface);
    return 0;
}
