// The canvas object: a host's drawing calls over a cell, each turned into one canvas item for
// the view. Arguments are all read before any setting changes, so a refused type leaves the
// settings as they were.
#include "engine/control/canvas/Canvas.h"

#include "engine/control/canvas/CanvasRecords.h"
#include "engine/control/object/ChildObjects.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/typelib/SheltraEnums.h"
#include "engine/workbook/api/FontsFormats.h"
#include "platform/ThreadEnd.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/text/text.h"

#include <cstdlib>
#include <cstring>

namespace sheltra
{
namespace
{

// The starting value of an optional double, so a Width or Height given as exactly -1 is treated as
// not given.
constexpr double kNotGiven = -1.0;

// True for a Boolean argument, by value or by reference: an explicit True (-1) is a value then,
// not the "leave it" of a number -1.
bool IsBoolean(const VARIANT &v)
{
    // Masks off VT_BYREF and other flag bits, so a Boolean passed by reference counts as one too.
    return (v.vt & VT_TYPEMASK) == VT_BOOL;
}

// Stores a whole-number argument unless it says "leave it" (-1).
void Keep(LONG &setting, LONG given)
{
    if (given != -1)
        setting = given;
}

// Packs the item into its byte record; PutText refuses an empty result with errParam.
std::vector<std::uint8_t> Pack(const view::CanvasItem &item)
{
    return PackCanvasItem(item);
}

CanvasItem *AsItem(std::vector<std::uint8_t> &record)
{
    // The record's bytes are viewed as the interface's CanvasItem, so the vector must outlive the
    // pointer; each caller passes the pointer straight to Store.
    return reinterpret_cast<CanvasItem *>(record.data());
}

// The picture file a view hands over, behind the untyped pointer of the interface.
wb::FileStream *FileOf(void *pfile)
{
    return static_cast<wb::FileStream *>(pfile);
}

// The picture an object offers, or draws into a recording when it draws itself; sizes as
// Draw's walk leaves them.
struct Walk {
    // Set either when an object offers IPicture directly or when it draws itself into a recording.
    ComPtr<IPicture> picture;
    // The HIMETRIC extent set on an OLE object. Both stay zero when an IPicture came first, and
    // Draw then sizes the item from the picture instead.
    std::int32_t cx = 0, cy = 0;
};

// Draws a self-drawing object into a recording within (0, 0, w, h) pixels of the screen's
// resolution; once more with the given Width and Height when nothing came of it.
IPicture *DrawIntoRecording(IViewObject *object, std::int32_t cx, std::int32_t cy,
                            std::optional<std::int32_t> width, std::optional<std::int32_t> height)
{
    // Converts HIMETRIC to pixels at 96 per inch: 2540 HIMETRIC units make one inch, so 5080 gives
    // 192.
    const auto pixels = [](std::int64_t himetric) { return himetric * 96 / 2540; };
    HRESULT drawn = E_FAIL;
    // Each attempt draws into a fresh recorder and overwrites drawn, so only the last attempt's
    // HRESULT decides success.
    const auto attempt = [&](std::int64_t w, std::int64_t h) {
        gdi::Recorder recorder;
        gdi::Painter dc(recorder);
        const RECTL bounds{0, 0, LONG(w), LONG(h)};
        drawn =
            object->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, &dc, &bounds, &bounds, nullptr, 0);
        return recorder.Take();
    };
    gdi::Recording recording = attempt(pixels(cx), pixels(cy));
    // A recording without bounds means nothing was drawn. The second try uses the given Width and
    // Height where present and the same extent otherwise; for example, cx 0 with Width 2540 draws
    // into 96 pixels.
    if (!recording.HasBounds())
        recording = attempt(width ? pixels(*width) : pixels(cx), height ? pixels(*height) : pixels(cy));
    if (drawn != S_OK)
        return nullptr;
    auto picture = std::make_shared<gdi::Picture>();
    picture->kind = gdi::PictureKind::Recording;
    picture->bytes = recording.Store();
    // The created object comes with one reference, which WalkCatalogue's Attach hands to the
    // Walk's ComPtr.
    IPicture *made = nullptr;
    if (FAILED(gdi::CreatePictureObject(std::move(picture), IID_IPicture, reinterpret_cast<void **>(&made))))
        return nullptr;
    return made;
}

// Tries each interface id the catalogue yields, in order, and stops at the first that gives a
// picture. That is either IPicture directly, or IViewObject drawn into a recording after any
// IOleObject on the same interface has had its extent set.
Walk WalkCatalogue(InterfaceCatalog &catalogue, IDispatch *object, std::optional<std::int32_t> width,
                   std::optional<std::int32_t> height)
{
    Walk walk;
    catalogue.SetObject(object);
    while (catalogue.Next()) {
        ComPtr<IUnknown> found;
        // Interface ids the object does not answer are skipped.
        if (FAILED(object->QueryInterface(catalogue.CurrentIID(), found.PutVoid())) || !found)
            continue;
        ComPtr<IPicture> picture;
        if (found->QueryInterface(IID_IPicture, picture.PutVoid()) == S_OK && picture) {
            walk.picture = std::move(picture);
            break;
        }
        ComPtr<IOleObject> ole;
        if (found->QueryInterface(IID_IOleObject, ole.PutVoid()) == S_OK && ole) {
            SIZEL extent{0, 0};
            // The extent is read first so that an omitted Width or Height keeps the object's own.
            // The result of GetExtent is not checked and leaves 0 on failure, and the sizes are
            // then set back on the object.
            ole->GetExtent(DVASPECT_CONTENT, &extent);
            walk.cx = width ? *width : extent.cx;
            walk.cy = height ? *height : extent.cy;
            const SIZEL set{walk.cx, walk.cy};
            ole->SetExtent(DVASPECT_CONTENT, &set);
        }
        ComPtr<IViewObject> view;
        if (found->QueryInterface(IID_IViewObject, view.PutVoid()) == S_OK && view) {
            walk.picture.Attach(DrawIntoRecording(view.Get(), walk.cx, walk.cy, width, height));
            break;
        }
    }
    // The object is cleared from the catalogue before returning, so no call leaves it set.
    catalogue.SetObject(nullptr);
    return walk;
}

} // namespace

XlsCanvas::XlsCanvas()
{
    // Settings start at their defaults, the same state that Initialize restores.
    ResetSettings();
}

XlsCanvas::~XlsCanvas() = default;

HRESULT XlsCanvas::Report(LONG error)
{
    // Every result, 0 included, goes to the owner's error number; with no owner, OwnerGone decides
    // the result.
    return owner_ ? owner_->SetErrorNo(ULONG(error)) : OwnerGone();
}

HRESULT XlsCanvas::Store(CanvasItem *item)
{
    IXlsView *view = nullptr;
    // An item can be stored only while the owner hands out a view; otherwise errNotOpen is
    // returned, which callers pass on through Report.
    if (!owner_ || owner_->GetXlsView(&view) != S_OK || !view)
        return errNotOpen;
    return view->PutCanvasData(item);
}

void XlsCanvas::ResetSettings()
{
    settings_ = Settings{};
    // The default font name is converted to code page 932 text once here and copied into the
    // second text settings.
    settings_.text.fontName = text::toCp932("ＭＳ Ｐゴシック", true);
    settings_.text2.fontName = settings_.text.fontName;
}

HRESULT XlsCanvas::Initialize()
{
    // Resets the drawing settings but not scaleMode_, which lives outside settings_.
    ResetSettings();
    return S_OK;
}

HRESULT XlsCanvas::SetScaleMode(LONG val)
{
    // No range is checked here. A mode that ToHimetric cannot use shows up later as an empty
    // result, which the drawing calls report as errParam.
    scaleMode_ = val;
    return S_OK;
}

HRESULT XlsCanvas::GetScaleMode(LONG *pVal)
{
    if (!pVal)
        return E_POINTER;
    *pVal = scaleMode_;
    return S_OK;
}

HRESULT XlsCanvas::Draw(IDispatch *pObj, VARIANT x, VARIANT y, VARIANT Width, VARIANT Height, VARIANT Bottom,
                        VARIANT RepeatX, VARIANT RepeatY)
{
    // Every argument is read and converted before the catalogue walk, so a bad argument stops Draw
    // before the host's object is queried.
    try {
        if (!pObj)
            return Report(errCanvasObject);
        // Defaults for omitted arguments: position 0,0, size from the object, Bottom 0, and one
        // repeat each way.
        double dx = 0, dy = 0, dw = kNotGiven, dh = kNotGiven;
        LONG bottom = 0, repeatX = 1, repeatY = 1;
        if (int e = OptionalDoubleArg(x, dx))
            return Report(e);
        if (int e = OptionalDoubleArg(y, dy))
            return Report(e);
        if (int e = OptionalDoubleArg(Width, dw))
            return Report(e);
        if (int e = OptionalDoubleArg(Height, dh))
            return Report(e);
        if (int e = OptionalBoolArg(Bottom, bottom))
            return Report(e);
        if (int e = OptionalLongArg(RepeatX, repeatX))
            return Report(e);
        if (int e = OptionalLongArg(RepeatY, repeatY))
            return Report(e);
        const auto px = ToHimetric(scaleMode_, dx), py = ToHimetric(scaleMode_, dy);
        std::optional<std::int32_t> width, height;
        // A given Width or Height must convert, while an omitted one stays empty so that the walk
        // and SizePicture use the object's own size.
        if (dw != kNotGiven && !(width = ToHimetric(scaleMode_, dw)))
            return Report(errParam);
        if (dh != kNotGiven && !(height = ToHimetric(scaleMode_, dh)))
            return Report(errParam);
        if (!px || !py)
            return Report(errParam);

        Walk walk = WalkCatalogue(catalogue_, pObj, width, height);
        ComPtr<IPicture> picture = std::move(walk.picture);
        if (!picture)
            return Report(errCanvasObject);
        // Both extents are zero when the picture came straight from IPicture, or when a self-drawn
        // object had no OLE extent. The size is then computed by SizePicture from the picture's
        // own width and height and any given Width and Height.
        if (walk.cx == 0 && walk.cy == 0) {
            LONG pw = 0, ph = 0;
            picture->get_Width(&pw);
            picture->get_Height(&ph);
            const PictureSizing sized = SizePicture(pw, ph, width, height);
            if (sized.error)
                return Report(sized.error);
            walk.cx = sized.cx, walk.cy = sized.cy;
        }

        view::CanvasItem item;
        item.code = view::kCanvasDraw;
        item.x = *px, item.y = *py, item.width = walk.cx, item.height = walk.cy;
        // Only the low byte of Bottom is kept in the item.
        item.bottom = std::uint8_t(bottom & 0xFF);
        // A repeat of -1 counts as one, like an omitted argument; every other value, 0 and
        // negatives included, passes through as given.
        item.repeatX = repeatX == -1 ? 1 : repeatX;
        item.repeatY = repeatY == -1 ? 1 : repeatY;
        std::vector<std::uint8_t> record = Pack(item);
        // The picture goes into a table and only its index goes into the record, at
        // kCanvasPictureIndexOffset; an index of 0 means it could not be held.
        const std::uint32_t index = HoldCanvasPicture(picture.Get());
        if (!index)
            return Report(errCanvasObject);
        le::PutU32(record.data() + kCanvasPictureIndexOffset, index);
        const LONG stored = Store(AsItem(record));
        // A refused item was never written: its picture is given back here, not leaked.
        TakeCanvasPicture(index);
        return Report(stored);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return Report(errAppError);
}

HRESULT XlsCanvas::MoveTo(double x, double y, VARIANT Arrow)
{
    // The current arrow is the default, so an omitted Arrow repeats the last one used.
    LONG arrow = settings_.moveArrow;
    if (int e = OptionalLongArg(Arrow, arrow))
        return Report(e);
    const auto px = ToHimetric(scaleMode_, x), py = ToHimetric(scaleMode_, y);
    if (!px || !py)
        return Report(errParam);
    Keep(settings_.moveArrow, arrow);
    view::CanvasItem item;
    item.code = view::kCanvasMoveTo;
    item.x = *px, item.y = *py, item.arrow = settings_.moveArrow;
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::LineTo(double x, double y, VARIANT Style, VARIANT Weight, VARIANT ForeColor,
                          VARIANT BackColor, VARIANT Arrow)
{
    Settings &s = settings_;
    LONG arrow = s.lineArrow, style = s.lineStyle, fore = s.lineForeColor, back = s.lineBackColor;
    // Weights are held in thousandths and offered back in the caller's unit: a kept 750 reads as
    // 0.75.
    double weight = s.lineWeight / 1000.0;
    if (int e = OptionalLongArg(Arrow, arrow))
        return Report(e);
    if (int e = OptionalLongArg(Style, style))
        return Report(e);
    if (int e = OptionalDoubleArg(Weight, weight))
        return Report(e);
    if (int e = OptionalLongArg(ForeColor, fore))
        return Report(e);
    if (int e = OptionalLongArg(BackColor, back))
        return Report(e);
    const auto px = ToHimetric(scaleMode_, x), py = ToHimetric(scaleMode_, y);
    // An omitted weight arrives as the stored one divided by 1000, so it passes through
    // Thousandths. Only a given -1 equals kNotGiven and keeps the stored thousandths exactly. Any
    // weight kept must also convert to EMU in the current scale mode.
    const auto thousandths =
        weight == kNotGiven ? std::optional<std::int32_t>(s.lineWeight) : Thousandths(weight);
    if (!px || !py || !thousandths || !WeightToEmu(scaleMode_, *thousandths))
        return Report(errParam);
    Keep(s.lineArrow, arrow);
    Keep(s.lineStyle, style);
    s.lineWeight = *thousandths;
    Keep(s.lineForeColor, fore);
    Keep(s.lineBackColor, back);
    view::CanvasItem item;
    item.code = view::kCanvasLineTo;
    item.x = *px, item.y = *py, item.arrow = s.lineArrow, item.style = s.lineStyle;
    // The EMU value is computed again from the stored weight; the check above makes sure it has
    // one.
    item.weight = *WeightToEmu(scaleMode_, s.lineWeight);
    item.foreColour = s.lineForeColor, item.backColour = s.lineBackColor;
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::FillColor(VARIANT Color, VARIANT Translucence)
{
    LONG color = settings_.fillColor, translucence = settings_.translucence;
    if (int e = OptionalLongArg(Color, color))
        return Report(e);
    if (int e = OptionalLongArg(Translucence, translucence))
        return Report(e);
    Keep(settings_.fillColor, color);
    // A -1 translucence is stored only when it came as a Boolean True; a numeric -1 leaves the
    // stored value.
    if (IsBoolean(Translucence) || translucence != -1)
        settings_.translucence = translucence;
    view::CanvasItem item;
    item.code = view::kCanvasFillColor;
    item.colour = settings_.fillColor, item.translucence = settings_.translucence;
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::FillPattern(VARIANT Pattern, VARIANT ForeColor, VARIANT BackColor)
{
    LONG pattern = settings_.pattern, fore = settings_.patternForeColor, back = settings_.patternBackColor;
    if (int e = OptionalLongArg(Pattern, pattern))
        return Report(e);
    if (int e = OptionalLongArg(ForeColor, fore))
        return Report(e);
    if (int e = OptionalLongArg(BackColor, back))
        return Report(e);
    Keep(settings_.pattern, pattern);
    Keep(settings_.patternForeColor, fore);
    Keep(settings_.patternBackColor, back);
    view::CanvasItem item;
    item.code = view::kCanvasFillPattern;
    item.pattern = settings_.pattern, item.foreColour = settings_.patternForeColor;
    item.backColour = settings_.patternBackColor;
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::FillTexture(VARIANT Texture)
{
    LONG texture = settings_.texture;
    if (int e = OptionalLongArg(Texture, texture))
        return Report(e);
    Keep(settings_.texture, texture);
    view::CanvasItem item;
    item.code = view::kCanvasFillTexture;
    item.texture = settings_.texture;
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::FillGradation(VARIANT Type, VARIANT Color1, VARIANT Color2)
{
    LONG type = settings_.gradationType, color1 = settings_.color1, color2 = settings_.color2;
    if (int e = OptionalLongArg(Type, type))
        return Report(e);
    if (int e = OptionalLongArg(Color1, color1))
        return Report(e);
    if (int e = OptionalLongArg(Color2, color2))
        return Report(e);
    Keep(settings_.gradationType, type);
    Keep(settings_.color1, color1);
    Keep(settings_.color2, color2);
    view::CanvasItem item;
    item.code = view::kCanvasFillGradation;
    item.gradationType = settings_.gradationType, item.colour1 = settings_.color1,
    item.colour2 = settings_.color2;
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::PutText(bool second, const double *x, const double *y, BSTR text, const VARIANT &FontName,
                           const VARIANT &FontPoint, const VARIANT &FontStyle, const VARIANT &UnderLine,
                           const VARIANT &Color)
{
    // TextOut and TextOut2 keep separate text settings, chosen by second.
    TextSettings &s = second ? settings_.text2 : settings_.text;
    double point = s.fontPoint;
    LONG style = s.fontStyle, underline = s.underLine, color = s.color;
    if (int e = OptionalDoubleArg(FontPoint, point))
        return Report(e);
    // The text is drawn at no larger size than a book keeps: a larger one would be taken, and
    // drawn and saved as another.
    if (int e = RefuseUnholdable({point}, kLargestFontPoints))
        return Report(e);
    if (int e = OptionalLongArg(FontStyle, style))
        return Report(e);
    if (int e = OptionalLongArg(UnderLine, underline))
        return Report(e);
    if (int e = OptionalLongArg(Color, color))
        return Report(e);
    BSTR name = nullptr;
    if (int e = OptionalStringArg(FontName, name))
        return Report(e);
    // The font name is copied to narrow text and the BSTR from OptionalStringArg is freed at once,
    // so the errParam return below has nothing left to release.
    const std::string givenName = AnsiLenient(name);
    SysFreeString(name);
    std::optional<std::int32_t> px, py;
    // TextOut2 passes no position, so no coordinate is checked and its item keeps the default x
    // and y.
    if (x && y) {
        px = ToHimetric(scaleMode_, *x), py = ToHimetric(scaleMode_, *y);
        if (!px || !py)
            return Report(errParam);
    }
    // An empty name, whether given or omitted, keeps the current font.
    if (!givenName.empty())
        s.fontName = CanvasFontName(givenName);
    if (point != kNotGiven)
        s.fontPoint = point;
    // Style and underline are stored as bytes, so only the low eight bits of a given value are
    // kept; -1 leaves them.
    if (style != -1)
        s.fontStyle = std::uint8_t(style);
    if (underline != -1)
        s.underLine = std::uint8_t(underline);
    Keep(s.color, color);
    // A null text stores nothing and, on a page, leaves the control's error number alone; the
    // settings given with it stay. Outside a page it fails as every drawing call does.
    if (!text)
        return CanvasPageOpen(owner_) ? S_OK : Report(errNotOpen);
    view::CanvasItem item;
    item.code = second ? view::kCanvasTextOut2 : view::kCanvasTextOut;
    if (px)
        item.x = *px, item.y = *py;
    // The run stream carries the font, size, colour, style and underline just updated, together
    // with the text converted leniently to narrow text.
    item.runStream =
        CanvasRunStream(s.fontName, s.fontPoint, s.color, s.fontStyle, s.underLine, AnsiLenient(text));
    auto record = Pack(item);
    // An item that cannot be packed is refused with errParam, although its settings have already
    // changed.
    if (record.empty())
        return Report(errParam);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::TextOut(double x, double y, BSTR Text, VARIANT FontName, VARIANT FontPoint,
                           VARIANT FontStyle, VARIANT UnderLine, VARIANT Color)
{
    try {
        // TextOut hands PutText its coordinates; exceptions other than ThreadEnd become
        // errAppError.
        return PutText(false, &x, &y, Text, FontName, FontPoint, FontStyle, UnderLine, Color);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return Report(errAppError);
}

HRESULT XlsCanvas::TextOut2(BSTR Text, VARIANT FontName, VARIANT FontPoint, VARIANT FontStyle,
                            VARIANT UnderLine, VARIANT Color)
{
    try {
        return PutText(true, nullptr, nullptr, Text, FontName, FontPoint, FontStyle, UnderLine, Color);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return Report(errAppError);
}

HRESULT XlsCanvas::TextRect(double x, double y, double Width, double Height, VARIANT Horz, VARIANT Vert,
                            VARIANT Orientation, VARIANT Fit)
{
    Settings &s = settings_;
    LONG horz = s.horz, vert = s.vert, orientation = s.orientation, fit = s.fit;
    if (int e = OptionalLongArg(Horz, horz))
        return Report(e);
    if (int e = OptionalLongArg(Vert, vert))
        return Report(e);
    if (int e = OptionalLongArg(Orientation, orientation))
        return Report(e);
    if (int e = OptionalLongArg(Fit, fit))
        return Report(e);
    const auto px = ToHimetric(scaleMode_, x), py = ToHimetric(scaleMode_, y);
    const auto pw = ToHimetric(scaleMode_, Width), ph = ToHimetric(scaleMode_, Height);
    if (!px || !py || !pw || !ph)
        return Report(errParam);
    // Horz and Vert are stored as bytes; -1 leaves them.
    if (horz != -1)
        s.horz = std::uint8_t(horz);
    if (vert != -1)
        s.vert = std::uint8_t(vert);
    Keep(s.orientation, orientation);
    // Fit is stored when it came as a Boolean, True included, or as any number other than -1.
    if (IsBoolean(Fit) || fit != -1)
        s.fit = std::uint8_t(fit);
    view::CanvasItem item;
    item.code = view::kCanvasTextRect;
    item.x = *px, item.y = *py, item.width = *pw, item.height = *ph;
    item.horizontal = s.horz, item.vertical = s.vert, item.orientation = s.orientation, item.fit = s.fit;
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::Shape(double x, double y, double Width, double Height, VARIANT ShapeType,
                         VARIANT LineStyle, VARIANT LineWeight, VARIANT LineForeColor, VARIANT LineBackColor,
                         VARIANT Angle, VARIANT Point)
{
    Settings &s = settings_;
    LONG type = s.shapeType, style = s.shapeLineStyle, fore = s.shapeLineForeColor,
         back = s.shapeLineBackColor;
    LONG angle = s.angle;
    // Line weight and point are held in thousandths and offered back in caller units, so an
    // omitted one converts back to the stored value.
    double weight = s.shapeLineWeight / 1000.0, point = s.point / 1000.0;
    if (int e = OptionalLongArg(ShapeType, type))
        return Report(e);
    if (int e = OptionalLongArg(LineStyle, style))
        return Report(e);
    if (int e = OptionalDoubleArg(LineWeight, weight))
        return Report(e);
    if (int e = OptionalLongArg(LineForeColor, fore))
        return Report(e);
    if (int e = OptionalLongArg(LineBackColor, back))
        return Report(e);
    if (int e = OptionalLongArg(Angle, angle))
        return Report(e);
    if (int e = OptionalDoubleArg(Point, point))
        return Report(e);
    const auto px = ToHimetric(scaleMode_, x), py = ToHimetric(scaleMode_, y);
    const auto pw = ToHimetric(scaleMode_, Width), ph = ToHimetric(scaleMode_, Height);
    // As in LineTo, only a given -1 keeps the stored thousandths exactly; any other value passes
    // through Thousandths.
    const auto weightKept =
        weight == kNotGiven ? std::optional<std::int32_t>(s.shapeLineWeight) : Thousandths(weight);
    const auto pointKept = point == kNotGiven ? std::optional<std::int32_t>(s.point) : Thousandths(point);
    // The point must convert as a length in the current scale mode, the same conversion used when
    // the item is built, so the dereferences below always have a value.
    if (!px || !py || !pw || !ph || !weightKept || !pointKept || !WeightToEmu(scaleMode_, *weightKept) ||
        !ToHimetric(scaleMode_, *pointKept / 1000.0))
        return Report(errParam);
    Keep(s.shapeType, type);
    Keep(s.shapeLineStyle, style);
    s.shapeLineWeight = *weightKept;
    Keep(s.shapeLineForeColor, fore);
    Keep(s.shapeLineBackColor, back);
    s.angle = angle; // -1 too: an angle, not "leave it"
    s.point = *pointKept;
    view::CanvasItem item;
    item.code = view::kCanvasShape;
    item.x = *px, item.y = *py, item.width = *pw, item.height = *ph;
    item.shapeType = s.shapeType, item.lineStyle = s.shapeLineStyle;
    item.lineWeight = *WeightToEmu(scaleMode_, s.shapeLineWeight);
    item.lineForeColour = s.shapeLineForeColor, item.lineBackColour = s.shapeLineBackColor;
    item.angle = s.angle, item.point = *ToHimetric(scaleMode_, s.point / 1000.0);
    auto record = Pack(item);
    return Report(Store(AsItem(record)));
}

HRESULT XlsCanvas::WriteData(CanvasItem *pdat, LONG *poff, void *pfile)
{
    // A null argument, or a record shorter than 9 bytes, is refused with errWrite before anything
    // is read.
    if (!pdat || !poff || !pfile || pdat->size < 9)
        return errWrite;
    const auto *bytes = reinterpret_cast<const std::uint8_t *>(pdat);
    const std::span<const std::uint8_t> record(bytes, std::size_t(pdat->size));
    // The item's picture is given back whatever becomes of the write.
    ComPtr<IPicture> picture;
    // The picture is taken out of the table before anything else, and the ComPtr releases it on
    // every return, so the write ends each Draw item's table entry.
    if (pdat->kind == view::kCanvasDraw && pdat->size >= kCanvasPictureIndexOffset + 4)
        picture = TakeCanvasPicture(le::GetU32(bytes + kCanvasPictureIndexOffset));
    try {
        auto item = UnpackCanvasItem(record);
        if (!item)
            return errWrite;
        if (picture) {
            auto stream = ComPtr<IStream>::Adopt(gdi::CreateMemoryStream());
            LONG size = 0;
            // The picture saves itself into a memory stream, which is read back as a stored
            // picture for the item; failure at any step gives errWrite.
            if (FAILED(picture->SaveAsFile(stream.Get(), 1, &size)))
                return errWrite;
            const std::vector<std::uint8_t> *saved = gdi::MemoryStreamBytes(stream.Get());
            auto stored = saved ? gdi::ReadStoredPicture(*saved) : std::nullopt;
            if (!stored)
                return errWrite;
            item->picture = std::make_shared<const gdi::Picture>(std::move(*stored));
        }
        // *poff changes only after a successful write, so it keeps its old value on failure.
        std::int32_t position = *poff;
        if (sheltra::WriteData(*item, position, *FileOf(pfile)) != 0)
            return errWrite;
        *poff = position;
        return S_OK;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return errWrite;
    }
}

// On success, *pdat receives a malloc'd copy of the record. After the argument check, *pdat stays
// null on every failure.
HRESULT XlsCanvas::ReadData(CanvasItem **pdat, LONG *poff, void *pfile)
{
    if (!pdat || !poff || !pfile)
        return errDontOpen;
    *pdat = nullptr;
    try {
        view::CanvasItem item;
        std::int32_t position = *poff;
        if (!sheltra::ReadData(item, position, *FileOf(pfile)))
            return errDontOpen;
        std::vector<std::uint8_t> record = PackCanvasItem(item);
        if (record.empty())
            return errDontOpen;
        // The position as ReadData leaves it is written into the record's link field as well as
        // into *poff.
        le::PutU32(record.data() + kCanvasItemLinkOffset, std::uint32_t(position));
        if (item.code == view::kCanvasDraw && item.picture) {
            // The table holds the copy's reference; ours goes when this scope ends.
            ComPtr<IPicture> picture;
            // The table holds the picture for the copy, and only its index goes into the record.
            if (SUCCEEDED(gdi::CreatePictureObject(item.picture, IID_IPicture, picture.PutVoid())))
                le::PutU32(record.data() + kCanvasPictureIndexOffset, HoldCanvasPicture(picture.Get()));
        }
        auto *copy = static_cast<CanvasItem *>(std::malloc(record.size()));
        if (!copy) {
            // When allocation fails, a Draw item's picture is taken back out of the table, so no
            // entry outlives the refused read.
            if (item.code == view::kCanvasDraw)
                TakeCanvasPicture(le::GetU32(record.data() + kCanvasPictureIndexOffset));
            return errDontOpen;
        }
        std::memcpy(copy, record.data(), record.size());
        *pdat = copy;
        *poff = position;
        return S_OK;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return errDontOpen;
    }
}

} // namespace sheltra
