// Picture objects over the pictures of this layer, and a stream in memory to save them into.
#include "platform/ThreadEnd.h"
#include "platform/com/Variant.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/picture.h"

#include <atomic>
#include <cstring>
#include <limits>

// The layers of the picture and the stream (platform/com/Caught.h): a host's stream that throws, or
// memory that runs out, answers a code instead of leaving through their vtables. The picture's
// IDispatch members throw nothing: they look names up among constants and read fields.
#define COM_INTERFACE_LIST "platform/gdi/PictureInterfaces.def"
#include "platform/com/CatchMembers.h"
#undef COM_INTERFACE_LIST

// The interface identifiers declared by the header's list are defined here.
const IID IID_IStream = {0x0000000C, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
const IID IID_IPicture = {0x7BF80980, 0xBF32, 0x101A, {0x8B, 0xBB, 0x00, 0xAA, 0x00, 0x30, 0x0C, 0xAB}};

namespace gdi
{
namespace
{

// The stored form of a picture may not claim more than this when it is loaded again.
constexpr LONG kLargestStoredPicture = 1 << 30;

// Each name pairs with the DISPID that Invoke switches on.
struct DispatchMember {
    const char16_t *name;
    DISPID id;
};
constexpr DispatchMember kPictureMembers[] = {
    {u"Handle", 0}, {u"hPal", 2}, {u"Type", 3}, {u"Width", 4}, {u"Height", 5},
};

// The comparison ignores case for ASCII letters only, by folding lowercase to uppercase. Names
// match only when both end together: "width" matches "Width", but "Widths" does not.
bool SameName(const char16_t *a, const char16_t *b)
{
    for (; *a && *b; ++a, ++b) {
        const auto fold = [](char16_t c) { return c >= u'a' && c <= u'z' ? char16_t(c - 32) : c; };
        if (fold(*a) != fold(*b))
            return false;
    }
    return *a == *b;
}

// Holds the picture's content shared, so drawing never consults the handle. The handle serves only
// get_Handle, Invoke and, when owned, deletion. The count starts at 1 for the creator's reference,
// which Hand trades for the requested interface.
class PictureObject : public IPicture, public IDispatch
{
  public:
    // `own_` is set only with a non-null handle, so pictures made by CreatePictureObject never
    // delete anything. The size comes from the picture's stored hundredths of a millimetre when
    // both are positive, else it is computed. JPEG and DIB both report as bitmaps.
    PictureObject(std::shared_ptr<const Picture> picture, HGDIOBJ handle, bool own)
        : picture_(std::move(picture)), handle_(handle), own_(own && handle)
    {
        size_ = picture_->widthHimetric > 0 && picture_->heightHimetric > 0
                    ? SIZEL{picture_->widthHimetric, picture_->heightHimetric}
                    : PictureSizeHimetric(*picture_);
        switch (picture_->kind) {
        case PictureKind::Jpeg:
        case PictureKind::Dib:
            type_ = PICTYPE_BITMAP;
            break;
        case PictureKind::Wmf:
            type_ = PICTYPE_METAFILE;
            break;
        case PictureKind::Emf:
        case PictureKind::Recording:
            type_ = PICTYPE_ENHMETAFILE;
            break;
        }
    }

    // IUnknown (through IPicture; IDispatch's copies forward here).
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        // The IUnknown identity is the IPicture pointer. IPictureDisp answers with the IDispatch
        // base. Any other IID clears the out pointer and adds no reference.
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IPicture)
            *object = static_cast<IPicture *>(this);
        else if (iid == IID_IDispatch || iid == IID_IPictureDisp)
            *object = static_cast<IDispatch *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    // Deletes the object when the last reference goes, which, when owned, also deletes the gdi
    // object.
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // IPicture.
    HRESULT get_Handle(OLE_HANDLE *handle) override { return Out(handle, handle_); }
    HRESULT get_hPal(OLE_HANDLE *palette) override { return Out(palette, OLE_HANDLE{}); }
    HRESULT get_Type(SHORT *type) override { return Out(type, type_); }
    HRESULT get_Width(OLE_XSIZE_HIMETRIC *width) override { return Out(width, size_.cx); }
    HRESULT get_Height(OLE_YSIZE_HIMETRIC *height) override { return Out(height, size_.cy); }
    // The source-rectangle arguments are ignored; the whole picture is stretched into x, y, cx,
    // cy. The far edges are clamped so x + cx cannot overflow. An empty rectangle is refused, and
    // a failed draw gives E_FAIL.
    HRESULT Render(HDC dc, LONG x, LONG y, LONG cx, LONG cy, OLE_XPOS_HIMETRIC, OLE_YPOS_HIMETRIC,
                   OLE_XSIZE_HIMETRIC, OLE_YSIZE_HIMETRIC, const RECT *) override
    {
        if (!dc)
            return E_POINTER;
        const Rect target{x, y, Clamp32(std::int64_t(x) + cx), Clamp32(std::int64_t(y) + cy)};
        if (target.IsEmpty())
            return E_INVALIDARG;
        return DrawPicture(*dc, *picture_, target) ? S_OK : E_FAIL;
    }
    HRESULT set_hPal(OLE_HANDLE) override { return E_NOTIMPL; }
    HRESULT get_CurDC(HDC *dc) override { return Out(dc, HDC{}); }
    HRESULT SelectPicture(HDC, HDC *, OLE_HANDLE *) override { return E_NOTIMPL; }
    // The flag is only stored and reported back; SaveAsFile writes the same stored form either
    // way.
    HRESULT get_KeepOriginalFormat(BOOL *keep) override { return Out(keep, keepOriginal_); }
    HRESULT put_KeepOriginalFormat(BOOL keep) override
    {
        keepOriginal_ = keep;
        return S_OK;
    }
    HRESULT PictureChanged() override { return S_OK; }
    // Writes the stored form that OleLoadPicture reads. Anything longer than a LONG is refused,
    // since its size is reported and loaded as a LONG. A short write fails, and `size` is set only
    // on success.
    HRESULT SaveAsFile(IStream *stream, BOOL, LONG *size) override
    {
        if (!stream)
            return E_POINTER;
        const std::vector<std::uint8_t> stored = StorePicture(*picture_);
        if (stored.size() > std::size_t(std::numeric_limits<LONG>::max()))
            return E_FAIL;
        ULONG written = 0;
        const HRESULT hr = stream->Write(stored.data(), ULONG(stored.size()), &written);
        if (FAILED(hr))
            return hr;
        if (written != stored.size())
            return E_FAIL;
        if (size)
            *size = LONG(stored.size());
        return S_OK;
    }
    HRESULT get_Attributes(DWORD *attributes) override
    {
        // Metafiles scale; nothing here is transparent.
        return Out(attributes, DWORD(type_ == PICTYPE_BITMAP ? 0 : 1));
    }

    // IDispatch: the picture's properties, read only.
    HRESULT GetTypeInfoCount(UINT *count) override { return Out(count, UINT{0}); }
    HRESULT GetTypeInfo(UINT, LCID, void **typeInfo) override
    {
        if (typeInfo)
            *typeInfo = nullptr;
        return E_NOTIMPL;
    }
    // Only the first name, the member, is looked up. Later names, the arguments, always get
    // DISPID_UNKNOWN and make the result DISP_E_UNKNOWNNAME. A count of zero returns S_OK.
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override
    {
        if (!names || !ids)
            return E_POINTER;
        HRESULT hr = S_OK;
        for (UINT i = 0; i < count; ++i) {
            ids[i] = DISPID_UNKNOWN;
            for (const DispatchMember &m : kPictureMembers)
                if (i == 0 && names[i] && SameName(names[i], m.name))
                    ids[i] = m.id;
            if (ids[i] == DISPID_UNKNOWN)
                hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    // Only property gets without arguments are answered. The handle is given as the pointer's bits
    // in a VT_I8, and the palette is always 0. `result` may be null, and the call still succeeds.
    HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                   UINT *) override
    {
        if (!(flags & DISPATCH_PROPERTYGET))
            return DISP_E_MEMBERNOTFOUND;
        if (params && params->cArgs != 0)
            return DISP_E_BADPARAMCOUNT;
        VARIANT value;
        VariantInit(&value);
        switch (id) {
        case 0:
            value.vt = VT_I8;
            value.llVal = std::int64_t(reinterpret_cast<std::intptr_t>(handle_));
            break;
        case 2:
            value.vt = VT_I4;
            value.lVal = 0;
            break;
        case 3:
            value.vt = VT_I2;
            value.iVal = type_;
            break;
        case 4:
            value.vt = VT_I4;
            value.lVal = size_.cx;
            break;
        case 5:
            value.vt = VT_I4;
            value.lVal = size_.cy;
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        if (result)
            *result = value;
        return S_OK;
    }

  protected:
    // An owned handle is deleted when the picture goes, so a host that passed `own` must not
    // delete it as well.
    virtual ~PictureObject()
    {
        if (own_)
            DeleteObject(handle_);
    }

  private:
    // Every getter goes through here: a null out pointer gives E_POINTER and writes nothing.
    template <typename T, typename V> static HRESULT Out(T *out, V value)
    {
        if (!out)
            return E_POINTER;
        *out = value;
        return S_OK;
    }

    std::atomic<ULONG> refs_{1};
    std::shared_ptr<const Picture> picture_;
    HGDIOBJ handle_;
    bool own_;
    SHORT type_ = PICTYPE_NONE;
    SIZEL size_{0, 0};
    BOOL keepOriginal_ = 1;
};

// Queries for the requested interface and then drops the creation reference. On success the caller
// holds the only reference; on failure the object is deleted.
HRESULT Hand(PictureObject *made, REFIID iid, void **object)
{
    const HRESULT hr = made->QueryInterface(iid, object);
    made->Release();
    return hr;
}

// Bytes plus a position that Seek may place past the end. Reads there return nothing, and a write
// there fills the gap with zeros.
class MemoryStream : public IStream
{
  public:
    explicit MemoryStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    const std::vector<std::uint8_t> &Bytes() const { return bytes_; }

    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IStream || iid == IID_MemoryStream) {
            *object = this;
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }
    // Copies what lies between the position and the end, up to `count`. With 10 bytes, position 8
    // and count 4, two bytes are read and S_FALSE is returned.
    HRESULT Read(void *buffer, ULONG count, ULONG *read) override
    {
        if (!buffer && count)
            return E_POINTER;
        const std::size_t n =
            position_ < bytes_.size() ? std::min<std::size_t>(count, bytes_.size() - position_) : 0;
        if (n)
            std::memcpy(buffer, bytes_.data() + position_, n);
        position_ += n;
        if (read)
            *read = ULONG(n);
        return n == count ? S_OK : S_FALSE;
    }
    // Grows the vector to position + count, zero-filling any gap. With 4 bytes, position 10 and
    // count 2, the stream becomes 12 bytes with bytes 4..9 zero.
    HRESULT Write(const void *data, ULONG count, ULONG *written) override
    {
        if (!data && count)
            return E_POINTER;
        const std::size_t end = position_ + count;
        if (end > bytes_.size())
            bytes_.resize(end);
        if (count)
            std::memcpy(bytes_.data() + position_, data, count);
        position_ = end;
        if (written)
            *written = count;
        return S_OK;
    }
    // The new position is the origin's base plus `move`. Results below zero or past int32's
    // maximum are refused and leave the position unchanged. STREAM_SEEK_END with 100 bytes and
    // move -10 gives 90.
    HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t *newPosition) override
    {
        std::int64_t base = 0;
        if (origin == STREAM_SEEK_CUR)
            base = std::int64_t(position_);
        else if (origin == STREAM_SEEK_END)
            base = std::int64_t(bytes_.size());
        else if (origin != STREAM_SEEK_SET)
            return E_INVALIDARG;
        if ((move < 0 && base + move < 0) ||
            (move > 0 && base > std::numeric_limits<std::int32_t>::max() - move))
            return E_INVALIDARG;
        position_ = std::size_t(base + move);
        if (newPosition)
            *newPosition = position_;
        return S_OK;
    }
    HRESULT SetSize(std::uint64_t) override { return E_NOTIMPL; }
    HRESULT CopyTo(IStream *, std::uint64_t, std::uint64_t *, std::uint64_t *) override { return E_NOTIMPL; }
    HRESULT Commit(DWORD) override { return E_NOTIMPL; }
    HRESULT Revert() override { return E_NOTIMPL; }
    HRESULT LockRegion(std::uint64_t, std::uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT UnlockRegion(std::uint64_t, std::uint64_t, DWORD) override { return E_NOTIMPL; }
    HRESULT Stat(void *, DWORD) override { return E_NOTIMPL; }
    HRESULT Clone(IStream **copy) override
    {
        if (copy)
            *copy = nullptr;
        return E_NOTIMPL;
    }

    // Private: tells a memory stream of this layer from any other stream.
    static constexpr IID IID_MemoryStream = {
        0x5C1B4E31, 0x8A07, 0x4D52, {0x9E, 0x61, 0x2F, 0x44, 0x0B, 0x7D, 0xA3, 0x19}};

  protected:
    virtual ~MemoryStream() = default;

  private:
    std::atomic<ULONG> refs_{1};
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
};

} // namespace

// A null picture is refused. The object gets no handle and owns nothing, and Caught turns anything
// thrown inside its members into a code.
HRESULT CreatePictureObject(std::shared_ptr<const Picture> picture, REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!picture)
        return E_INVALIDARG;
    return Hand(new Caught<PictureObject, IPicture>(std::move(picture), nullptr, false), iid, object);
}

// The caller receives the stream's only reference.
IStream *CreateMemoryStream(std::vector<std::uint8_t> bytes)
{
    return new Caught<MemoryStream, IStream>(std::move(bytes));
}

// The private IID recognises only this layer's streams. The returned vector lives as long as the
// caller's reference and shows later writes.
const std::vector<std::uint8_t> *MemoryStreamBytes(IStream *stream)
{
    void *own = nullptr;
    if (!stream || FAILED(stream->QueryInterface(MemoryStream::IID_MemoryStream, &own)) || !own)
        return nullptr;
    auto *memory = static_cast<MemoryStream *>(own);
    memory->Release(); // the caller's reference keeps it
    return &memory->Bytes();
}

} // namespace gdi

// Built once, on the first call.
const std::vector<PictureInterface> &PictureInterfaces()
{
    static const std::vector<PictureInterface> list = {
        {"IPicture", IID_IPicture},
        {"IPictureDisp", IID_IPictureDisp},
        {"IViewObject", IID_IViewObject},
        {"IOleObject", IID_IOleObject},
    };
    return list;
}

// The handle is taken from the union member that `picType` selects. Either metafile type accepts a
// metafile or an enhanced metafile object. The content is taken now, so later changes to the
// handle do not reach the picture. ThreadEnd passes through, and any other throw becomes
// E_OUTOFMEMORY.
HRESULT OleCreatePictureIndirect(const PICTDESC *desc, REFIID iid, BOOL own, void **picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!desc)
        return E_INVALIDARG;
    HGDIOBJ handle = nullptr;
    switch (desc->picType) {
    case PICTYPE_BITMAP:
        handle = desc->bmp.hbitmap;
        break;
    case PICTYPE_METAFILE:
        handle = desc->wmf.hmeta;
        break;
    case PICTYPE_ENHMETAFILE:
        handle = desc->emf.hemf;
        break;
    default:
        return E_INVALIDARG;
    }
    int kind = 0;
    std::shared_ptr<const gdi::Picture> content = gdi::ObjectContent(handle, &kind);
    // A recording stands for both kinds of metafile; a bitmap is only a bitmap.
    const bool fits = desc->picType == PICTYPE_BITMAP
                          ? kind == SHELTRA_OBJ_BITMAP
                          : kind == SHELTRA_OBJ_METAFILE || kind == SHELTRA_OBJ_ENHMETAFILE;
    if (!content || !fits)
        return E_INVALIDARG;
    try {
        return gdi::Hand(new Caught<gdi::PictureObject, IPicture>(std::move(content), handle, own != 0), iid,
                         picture);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

// `size` must cover at least the stored header and at most 1 << 30 bytes. Exactly that many bytes
// must be read and parse as a stored form. The resulting picture holds no handle.
HRESULT OleLoadPicture(IStream *stream, LONG size, BOOL, REFIID iid, void **picture)
{
    if (!picture)
        return E_POINTER;
    *picture = nullptr;
    if (!stream)
        return E_POINTER;
    if (size < LONG(gdi::kStoredPictureHeader) || size > gdi::kLargestStoredPicture)
        return E_FAIL;
    try {
        std::vector<std::uint8_t> bytes(std::size_t(size), 0);
        ULONG read = 0;
        if (FAILED(stream->Read(bytes.data(), ULONG(size), &read)) || read != ULONG(size))
            return E_FAIL;
        auto loaded = gdi::ReadStoredPicture(bytes);
        if (!loaded)
            return E_FAIL;
        return gdi::CreatePictureObject(std::make_shared<const gdi::Picture>(std::move(*loaded)), iid,
                                        picture);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}
