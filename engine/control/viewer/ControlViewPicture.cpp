// A canvas group's picture for the workbook save: a picture group's photograph as its own JPEG
// bytes (any other picture drawn into a PNG), a drawing group recorded at the layout's resolution
// (its lines as thick as on paper) and drawn into a PNG, its place taken from what the recording
// covers, the lines' widths with it. A drawing group too large for the picture at the
// layout's resolution is drawn again at a zoom whose pixels fit: it comes out coarser but is never
// left out of the workbook.
#include "engine/control/viewer/ControlViewObject.h"
#include "platform/gdi/metafile.h"
#include "platform/imaging/imaging.h"

#include <QImage>

#include <algorithm>
#include <cmath>

namespace sheltra
{

namespace
{

std::vector<std::uint8_t> PngOf(const gdi::ImageSurface &surface)
{
    return imaging::WritePng(
        QImage(surface.Data(), surface.Width(), surface.Height(), surface.Stride(), QImage::Format_RGB32));
}

int PixelsAt96(int himetric)
{
    return static_cast<int>(std::clamp(himetric * 96LL / 2540, 1LL, 8192LL));
}

} // namespace

int ControlView::PagePictureCount(int sheetIndex)
{
    if (sheetIndex < 0 || sheetIndex >= Model().sheetCount ||
        sheetIndex >= static_cast<int>(Model().sheets.size()))
        return -1;
    return Model().sheets[static_cast<std::size_t>(sheetIndex)]->canvasGroups.Count();
}

HRESULT ControlView::GetPagePicture(int sheetIndex, int groupIndex, PagePicture &picture)
{
    // The caller's indexes are checked here too: a stale index must not reach past the lists.
    if (sheetIndex < 0 || sheetIndex >= Model().sheetCount ||
        sheetIndex >= static_cast<int>(Model().sheets.size()))
        return E_FAIL;
    view::ViewSheet &sheet = *Model().sheets[static_cast<std::size_t>(sheetIndex)];
    if (groupIndex < 0 || groupIndex >= sheet.canvasGroups.Count() || !Model().pictureFile)
        return E_FAIL;
    const view::CanvasGroup group = *sheet.canvasGroups.At(groupIndex);
    picture = PagePicture{};
    picture.column = group.anchorColumn;
    picture.row = group.anchorRow;

    if (group.kind == view::kCanvasDraw) {
        std::int32_t position = group.chainPosition;
        view::CanvasItem item;
        if (!canvasReader_.ReadCanvasItem(*Model().pictureFile, position, item) || !item.picture)
            return E_FAIL;
        picture.x = item.x;
        picture.y = item.y;
        picture.width = item.width;
        picture.height = item.height;
        if (item.picture->kind == gdi::PictureKind::Jpeg) {
            picture.jpeg = true;
            picture.bytes = item.picture->bytes;
            return S_OK;
        }
        gdi::ImageSurface surface(PixelsAt96(item.width), PixelsAt96(item.height));
        gdi::Painter dc(surface.Target());
        if (!gdi::PlayPicture(dc, item.picture->kind, item.picture->bytes,
                              {0, 0, surface.Width(), surface.Height()})
                 .drawn)
            return E_FAIL;
        picture.bytes = PngOf(surface);
        return picture.bytes.empty() ? E_FAIL : S_OK;
    }

    if (Model().dpiX == 0)
        Model().LayoutForPrinter();
    const int dpiX = Model().dpiX > 0 ? Model().dpiX : 96, dpiY = Model().dpiY > 0 ? Model().dpiY : 96;
    const gdi::Recording full = RecordDrawingGroup(group.chainPosition, 100);
    if (!full.HasBounds())
        return E_FAIL;
    // The place and size are those of the group at the layout's resolution, whatever the zoom
    // its pixels are drawn at.
    const gdi::Rect b = full.Bounds();
    const long long w = 1LL + b.right - b.left, h = 1LL + b.bottom - b.top;
    if (w <= 0 || h <= 0)
        return E_FAIL;
    picture.x = static_cast<int>(b.left * 2540LL / dpiX);
    picture.y = static_cast<int>(b.top * 2540LL / dpiY);
    picture.width = static_cast<int>(w * 2540 / dpiX);
    picture.height = static_cast<int>(h * 2540 / dpiY);

    // Over the limit: the zoom whose area fits, a percent less while rounding still overshoots.
    gdi::Recording drawn;
    const gdi::Recording *recording = &full;
    gdi::Rect at = b;
    long long width = w, height = h;
    for (int zoom = static_cast<int>(100 * std::sqrt(double(mostPixels_) / double(w * h)));
         width * height > mostPixels_; --zoom) {
        if (zoom < 1)
            return E_FAIL; // over 6 m square at 2400 dpi: not even 1 % fits
        drawn = RecordDrawingGroup(group.chainPosition, zoom);
        if (!drawn.HasBounds())
            return E_FAIL;
        recording = &drawn;
        at = drawn.Bounds();
        width = 1LL + at.right - at.left;
        height = 1LL + at.bottom - at.top;
    }
    gdi::ImageSurface surface(static_cast<int>(width), static_cast<int>(height));
    recording->Play(surface.Target(), {-at.left, -at.top});
    picture.bytes = PngOf(surface);
    return picture.bytes.empty() ? E_FAIL : S_OK;
}

gdi::Recording ControlView::RecordDrawingGroup(int chainPosition, int zoom)
{
    // The group's geometry is in the layout's pixels; its pens and fonts are sized at the
    // renderer's resolution, which only a drawn page sets. Before any page is drawn that is still
    // the screen's, and a line would come out as thin as on the screen while its length was laid
    // out for the printer.
    const int keptZoom = Model().effectiveZoom;
    const int keptDpiX = Model().renderer.dpiX, keptDpiY = Model().renderer.dpiY;
    Model().effectiveZoom = zoom;
    Model().renderer.SetResolution(Model().dpiX > 0 ? Model().dpiX : 96,
                                   Model().dpiY > 0 ? Model().dpiY : 96);
    Model().renderer.SetLogicalDpi(96);
    Model().renderer.SetScale(zoom);
    Model().renderer.SetRecording(1);
    gdi::Recorder recorder;
    {
        // The drawing borrows the renderer and hands its painter back.
        gdi::Painter dc(recorder);
        Model().DrawCanvasItems(dc, -1, -1, chainPosition, 1);
    }
    Model().effectiveZoom = keptZoom;
    const int printScale = Model().currentSheet ? Model().currentSheet->scale : 100;
    Model().renderer.SetLogicalDpi(printScale * 96 / 100);
    Model().renderer.SetScale(keptZoom * printScale / 100);
    Model().renderer.SetRecording(0);
    Model().renderer.SetResolution(keptDpiX, keptDpiY);
    return recorder.Take();
}

} // namespace sheltra
