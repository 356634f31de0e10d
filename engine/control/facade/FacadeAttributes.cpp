// The attribute members of the facade: the pending block, the request made of it, the font
// merged per cell, and the borders of PutBox.
#include "engine/control/facade/XlsObject.h"
#include "engine/control/support/ControlServices.h"
#include "engine/workbook/api/Workbook.h"

#include <strings.h>

namespace sheltra
{

namespace
{

int16_t Low16(LONG v)
{
    // Keeps the low 16 bits as a signed value, so 0x0300FFFF gives -1.
    return static_cast<int16_t>(v & 0xFFFF);
}

int TopByte(LONG v)
{
    // The shift keeps the sign: 0x05000010 gives 5, while a value with its top bit set gives a
    // negative byte.
    return static_cast<int>(v) >> 24;
}

void SideLine(LONG v, int16_t &style, int16_t &colour)
{
    // A top byte of 0 becomes style 255. So 0x02000008 gives style 2 and colour 8, and 0x00000008
    // gives style 255 and colour 8.
    const int s = TopByte(v);
    style = static_cast<int16_t>(s == 0 ? 255 : s);
    colour = Low16(v);
}

} // namespace

// Every block field left at -1 keeps what ResetXfRequest put in the request. The exception is
// merge, which is forced to -1 at the end whenever joint is unset.
XfRequest BuildXfRequest(int book, const AttrBlock &block)
{
    XfRequest request;
    ResetXfRequest(&request);
    // An empty format string adds no format. A negative lookup result leaves the request's format
    // as reset.
    if (!block.format.empty()) {
        const int format = FindOrAddFormat(book, block.format.c_str());
        if (format >= 0)
            request.format = static_cast<int16_t>(format);
    }
    if (block.posHorz != -1) {
        // Values from 20 up pick an alignment, so 22 gives 2. Lower values give alignment 1 and
        // use the value as the indent, so 3 means indent 3.
        if (block.posHorz >= 20)
            request.hAlign = static_cast<int16_t>(block.posHorz - 20);
        else {
            request.hAlign = 1;
            request.indent = static_cast<int16_t>(block.posHorz);
        }
    }
    if (block.overReturn != -1)
        request.wrap = static_cast<int16_t>(block.overReturn);
    if (block.fit != -1)
        request.shrink = static_cast<int16_t>(block.fit);
    if (block.joint != -1)
        request.merge = static_cast<int16_t>(block.joint);
    if (block.posVert != -1)
        request.vAlign = static_cast<int16_t>(block.posVert);
    if (block.posTurn != -1) {
        const LONG v = block.posTurn;
        // From 100 up the value is an orientation: 101 gives orientation 1 with rotation 255, 102
        // gives rotation 90, 103 gives -90, and any other value gives 0. Below 100 the value is a
        // rotation, kept only within -90..90, and orientation stays as reset.
        if (v >= 100) {
            const int orientation = static_cast<int>(v - 100);
            request.orientation = static_cast<int16_t>(orientation);
            request.rotation = static_cast<int16_t>(orientation == 1   ? 255
                                                    : orientation == 2 ? 90
                                                    : orientation == 3 ? -90
                                                                       : 0);
        } else
            request.rotation = static_cast<int16_t>(v >= -90 && v <= 90 ? v : 0);
    }
    if (block.lineTop != -1)
        SideLine(block.lineTop, request.topStyle, request.topColor);
    if (block.lineBottom != -1)
        SideLine(block.lineBottom, request.bottomStyle, request.bottomColor);
    if (block.lineLeft != -1)
        SideLine(block.lineLeft, request.leftStyle, request.leftColor);
    if (block.lineRight != -1)
        SideLine(block.lineRight, request.rightStyle, request.rightColor);

    // The two diagonals share one kind, one style and one colour. Kind 1 is the left diagonal, 2
    // the right, 3 both, and a side counts only if its top byte is nonzero. For example,
    // lineLeftUp 0x03000004 with lineRightUp 0x00000007 gives kind 1, style 3 and colour 4.
    const bool leftUp = block.lineLeftUp != -1, rightUp = block.lineRightUp != -1;
    if (leftUp || rightUp) {
        const int leftStyle = leftUp ? TopByte(block.lineLeftUp) : 0;
        const int rightStyle = rightUp ? TopByte(block.lineRightUp) : 0;
        int kind = 0, style = 255;
        // The colour comes from the right diagonal whenever it is set, even if unstyled. The only
        // exception is the case below where just the left one is styled.
        LONG colourOf = rightUp ? block.lineRightUp : block.lineLeftUp;
        if (leftUp && !rightUp) {
            kind = leftStyle ? 1 : 0;
            style = leftStyle ? leftStyle : 255;
        } else if (!leftUp && rightUp) {
            kind = rightStyle ? 2 : 0;
            style = rightStyle ? rightStyle : 255;
        } else if (!leftStyle && !rightStyle) {
            kind = 0;
        } else if (!leftStyle) {
            kind = 2;
            style = rightStyle;
        } else if (!rightStyle) {
            kind = 1;
            style = leftStyle;
            colourOf = block.lineLeftUp;
        } else {
            kind = 3;
            style = rightStyle;
        }
        request.diagonal = static_cast<int16_t>(kind);
        request.diagonalStyle = static_cast<int16_t>(style);
        request.diagonalColor = Low16(colourOf);
    }
    if (block.pattern != -1) {
        const int pattern = TopByte(block.pattern);
        // A top byte outside 0..18, including a negative one, becomes pattern 0.
        request.pattern = static_cast<int16_t>(pattern >= 0 && pattern <= 18 ? pattern : 0);
        request.patternColor = Low16(block.pattern);
    }
    if (block.backColor != -1)
        request.backColor = Low16(block.backColor);
    if (block.joint == -1)
        request.merge = -1;
    return request;
}

int XlsObject::MergeFont(int column, int row, XfRequest &request)
{
    char name[256] = {};
    double height = -1.0;
    int32_t colour = -1, style = -1, underline = -1;
    if (GetCellFont(book_, sheet_, column, row, name, sizeof name, &height, &colour, &style, &underline) != 0)
        return EngineErrorNumber::errAttr;
    const std::string useName = !attrs_.fontName.empty() ? attrs_.fontName : std::string(name);
    if (attrs_.fontPoint != -1.0)
        height = attrs_.fontPoint;
    if (attrs_.fontColor != -1)
        colour = attrs_.fontColor;
    if (attrs_.fontStyle != -1)
        style = attrs_.fontStyle;
    if (attrs_.fontULine != -1)
        underline = attrs_.fontULine;
    if (useName.empty() && height == -1.0 && colour == -1 && style == -1 && underline == -1)
        return 0;
    const int font = FindOrAddFont(book_, useName.c_str(), height, colour, style, underline);
    if (font < 0)
        return EngineErrorNumber::errAttr;
    request.font = static_cast<int16_t>(font);
    return 0;
}

// Stores one field in the pending block, then reapplies the whole block to every reference of the
// current target. Calls on the same target accumulate: after PutFontColor then PutFontStyle, the
// second call writes both the colour and the style.
LONG XlsObject::ApplyAttribute(AttrField field, LONG value, double point, const char *text)
{
    if (const LONG r = NeedsBook())
        return r;
    // point is checked through RefuseUnholdable before anything is stored.
    if (const int e = RefuseUnholdable({point}))
        return SetLastErrorNo(e);
    if (text && std::strlen(text) > kMaxAttrText)
        return SetLastErrorNo(EngineErrorNumber::errLength);
    // The target is compared without regard to case. A different target, or no block yet, starts
    // the block over with every field unset.
    if (strcasecmp(target_.c_str(), attrTarget_.c_str()) != 0 || attrTarget_.empty()) {
        attrTarget_ = target_;
        attrs_ = AttrBlock{};
    }
    AttrBlock &b = attrs_;
    switch (field) {
    case AttrField::Format:
        b.format = text ? text : "";
        break;
    case AttrField::FontName:
        b.fontName = text ? text : "";
        break;
    case AttrField::FontPoint:
        b.fontPoint = point;
        break;
    case AttrField::FontColor:
        b.fontColor = value;
        break;
    case AttrField::FontStyle:
        b.fontStyle = value;
        break;
    case AttrField::FontULine:
        b.fontULine = value;
        break;
    case AttrField::LineTop:
        b.lineTop = value;
        break;
    case AttrField::LineBottom:
        b.lineBottom = value;
        break;
    case AttrField::LineLeft:
        b.lineLeft = value;
        break;
    case AttrField::LineRight:
        b.lineRight = value;
        break;
    case AttrField::LineLeftUp:
        b.lineLeftUp = value;
        break;
    case AttrField::LineRightUp:
        b.lineRightUp = value;
        break;
    case AttrField::Pattern:
        b.pattern = value;
        break;
    case AttrField::BackColor:
        b.backColor = value;
        break;
    case AttrField::PosHorz:
        b.posHorz = value;
        break;
    case AttrField::PosVert:
        b.posVert = value;
        break;
    case AttrField::PosTurn:
        b.posTurn = value;
        break;
    case AttrField::OverReturn:
        // OverReturn, Fit and Joint keep only zero versus nonzero, stored as 0 or 1.
        b.overReturn = value ? 1 : 0;
        break;
    case AttrField::Fit:
        b.fit = value ? 1 : 0;
        break;
    case AttrField::Joint:
        b.joint = value ? 1 : 0;
        break;
    }

    // Every reference must resolve before anything is applied: a half-applied attribute list
    // cannot be told apart from a whole one afterwards.
    for (int n = 0;; ++n) {
        CellRef ref;
        // GetRefRect returns 1 past the last reference. Only errLocate stops this check; other
        // results are left for ForEachRef to meet.
        const int r = GetRefRect(n, ref);
        if (r == 1)
            break;
        if (r == EngineErrorNumber::errLocate)
            return SetLastErrorNo(r);
    }

    // The request is built once and copied for each cell, so only the font can differ between
    // cells.
    const XfRequest base = BuildXfRequest(book_, attrs_);
    const LONG r = ForEachRef([&](const CellRef &ref) -> LONG {
        // A variable reference is walked through NextVariableCell, and each place found is shifted
        // by dx and dy before the attributes go on. A negative rc ends the walk and counts as
        // success when found is 1.
        if (ref.variable) {
            CellPosition place{};
            int cursor = -1, found = 0;
            for (;;) {
                const int rc = NextVariableCell(book_, sheet_, ref.text.c_str(), &place, &cursor, &found);
                if (rc < 0)
                    return found == 1 ? 0 : rc;
                XfRequest request = base;
                const int column = place.column + ref.dx, row = place.row + ref.dy;
                if (MergeFont(column, row, request))
                    return EngineErrorNumber::errAttr;
                if (const int ac = ApplyXfToCell(book_, sheet_, column, row, &request); ac < 0)
                    return ac;
                // An rc of 0, or a cursor at zero or below, marks the place just written as the
                // last one.
                if (rc == 0 || cursor <= 0)
                    return 0;
                --cursor; // the walk goes on before this place
            }
        }
        // An x2 or y2 of -1 means the range is a single column or a single row.
        const int x2 = ref.x2 == -1 ? ref.x1 : ref.x2, y2 = ref.y2 == -1 ? ref.y1 : ref.y2;
        // Joint goes onto the whole range in one call, using the font merged from its top-left
        // cell.
        if (field == AttrField::Joint) {
            XfRequest request = base;
            if (MergeFont(ref.x1, ref.y1, request))
                return EngineErrorNumber::errAttr;
            const int rc = ApplyXfToRange(book_, sheet_, ref.x1, ref.y1, x2, y2, &request);
            return rc < 0 ? rc : 0;
        }
        // Other fields go on cell by cell, row by row, each cell with its own merged font. A
        // failure stops the walk, and cells already written stay changed.
        for (int row = ref.y1; row <= y2; ++row)
            for (int column = ref.x1; column <= x2; ++column) {
                XfRequest request = base;
                if (MergeFont(column, row, request))
                    return EngineErrorNumber::errAttr;
                if (const int rc = ApplyXfToCell(book_, sheet_, column, row, &request); rc < 0)
                    return rc;
            }
        return 0;
    });
    return SetLastErrorNo(r);
}

HRESULT XlsObject::PutFormat(LPSTR val)
{
    // Null text becomes empty, which BuildXfRequest treats as no format. An empty font name
    // likewise falls back to the cell's own name in MergeFont.
    return ApplyAttribute(AttrField::Format, 0, 0, val ? val : "");
}
HRESULT XlsObject::PutFontName(LPSTR val)
{
    return ApplyAttribute(AttrField::FontName, 0, 0, val ? val : "");
}
HRESULT XlsObject::PutFontPoint(double val)
{
    return ApplyAttribute(AttrField::FontPoint, 0, val, nullptr);
}
HRESULT XlsObject::PutFontColor(LONG val)
{
    return ApplyAttribute(AttrField::FontColor, val, 0, nullptr);
}
HRESULT XlsObject::PutFontStyle(LONG val)
{
    return ApplyAttribute(AttrField::FontStyle, val, 0, nullptr);
}
HRESULT XlsObject::PutFontULine(LONG val)
{
    return ApplyAttribute(AttrField::FontULine, val, 0, nullptr);
}
HRESULT XlsObject::PutLineTop(LONG val)
{
    return ApplyAttribute(AttrField::LineTop, val, 0, nullptr);
}
HRESULT XlsObject::PutLineBottom(LONG val)
{
    return ApplyAttribute(AttrField::LineBottom, val, 0, nullptr);
}
HRESULT XlsObject::PutLineLeft(LONG val)
{
    return ApplyAttribute(AttrField::LineLeft, val, 0, nullptr);
}
HRESULT XlsObject::PutLineRight(LONG val)
{
    return ApplyAttribute(AttrField::LineRight, val, 0, nullptr);
}
HRESULT XlsObject::PutLineLeftUp(LONG val)
{
    return ApplyAttribute(AttrField::LineLeftUp, val, 0, nullptr);
}
HRESULT XlsObject::PutLineRightUp(LONG val)
{
    return ApplyAttribute(AttrField::LineRightUp, val, 0, nullptr);
}
HRESULT XlsObject::PutPattern(LONG val)
{
    return ApplyAttribute(AttrField::Pattern, val, 0, nullptr);
}
HRESULT XlsObject::PutBackColor(LONG val)
{
    return ApplyAttribute(AttrField::BackColor, val, 0, nullptr);
}
HRESULT XlsObject::PutPosHorz(LONG val)
{
    return ApplyAttribute(AttrField::PosHorz, val, 0, nullptr);
}
HRESULT XlsObject::PutPosVert(LONG val)
{
    return ApplyAttribute(AttrField::PosVert, val, 0, nullptr);
}
HRESULT XlsObject::PutPosTurn(LONG val)
{
    return ApplyAttribute(AttrField::PosTurn, val, 0, nullptr);
}
HRESULT XlsObject::PutOverReturn(LONG val)
{
    return ApplyAttribute(AttrField::OverReturn, val, 0, nullptr);
}
HRESULT XlsObject::PutFit(LONG val)
{
    return ApplyAttribute(AttrField::Fit, val, 0, nullptr);
}
HRESULT XlsObject::PutJoint(LONG val)
{
    return ApplyAttribute(AttrField::Joint, val, 0, nullptr);
}

HRESULT XlsObject::PutBox(LONG BoxType, LONG LineStyle)
{
    if (const LONG r = NeedsBook())
        return r;
    // The top byte moves to the bottom and the low 24 bits move up, so 0x02000008 becomes 0x802.
    const int line = static_cast<int>(((static_cast<uint32_t>(LineStyle) & 0x00FFFFFFu) << 8) +
                                      static_cast<uint32_t>(static_cast<int>(LineStyle) >> 24));
    LONG r = 0;
    for (int n = 0;; ++n) {
        CellRef ref;
        const int rc = GetRefRect(n, ref);
        if (rc == 1)
            break;
        // Unlike in ApplyAttribute, any result other than 0 or 1 stops the loop, and rectangles
        // already drawn stay drawn.
        if (rc != 0) {
            r = rc;
            break;
        }
        const int x2 = ref.x2 == -1 ? ref.x1 : ref.x2, y2 = ref.y2 == -1 ? ref.y1 : ref.y2;
        // BoxType 0, and any value outside 1..5, draws the outline.
        int (*draw)(int, int, int, int, int, int, int) = PutBoxOutline;
        switch (BoxType) {
        case 1:
            draw = PutBoxLattice;
            break;
        case 2:
            draw = PutBoxOver;
            break;
        case 3:
            draw = PutBoxUnder;
            break;
        case 4:
            draw = PutBoxLeft;
            break;
        case 5:
            draw = PutBoxRight;
            break;
        default:
            break;
        }
        const int ec = draw(book_, sheet_, ref.x1, ref.y1, x2, y2, line);
        if (ec < 0) {
            r = ec;
            break;
        }
    }
    return SetLastErrorNo(r);
}

} // namespace sheltra
