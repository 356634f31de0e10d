// Gdi objects and picture objects: the handle table refuses what it never gave out or already
// deleted; a picture owning its object deletes it with itself; a picture saved into a stream
// comes back the same; a recording drawn onto a larger rectangle scales with it.
#include "platform/com/Variant.h"
#include "platform/gdi/paperpicture.h"
#include "platform/gdi/picture.h"
#include "tests/support/MakeJpeg.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace KESMAR_UNITY_ID
{
namespace
{

constexpr gdi::Colour kRed = gdi::RgbColour(255, 0, 0);

// Holds one COM interface pointer and calls Release on it when the holder goes out of scope, so an
// early ASSERT return does not leak it. Out hands the pointer's address to calls that fill an
// interface as a void **.
template <typename I> struct Ref {
    I *p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    void **Out() { return reinterpret_cast<void **>(&p); }
};

void WriteFile(const std::filesystem::path &path, const std::vector<std::uint8_t> &bytes)
{
    // The stream is a temporary, so it is closed and flushed at the end of this statement, before
    // any later call opens the same path.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), std::streamsize(bytes.size()));
}

// A recording of a red square 10 x 10 at (20, 30).
std::vector<std::uint8_t> RedSquareRecording()
{
    // The painter's calls go into the recorder; Take yields the recording and Store turns it into
    // the bytes that the tests write as .krec files.
    gdi::Recorder recorder;
    gdi::Painter dc(recorder);
    dc.FillRect({20, 30, 30, 40}, gdi::Brush::Solid(kRed));
    return recorder.Take().Store();
}

// Wraps OleCreatePictureIndirect: the descriptor's type must match the object's kind or creation
// is refused, and own is passed on as the picture's ownership of the object.
HRESULT PictureOf(SHELTRA_HGDIOBJ object, UINT type, BOOL own, IPicture **picture)
{
    PICTDESC desc{};
    desc.cbSizeofstruct = sizeof desc;
    desc.picType = type;
    desc.bmp.hbitmap = object; // the first member of every variant
    return OleCreatePictureIndirect(&desc, IID_IPicture, own, reinterpret_cast<void **>(picture));
}

TEST(GdiObjects, HandlesNameOnlyLiveObjectsOfTheirKind)
{
    TempFolder tmp;
    const std::uint32_t pixels[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    // Four inputs: a valid JPEG, the same JPEG cut to half its length so decoding fails, a stored
    // recording, and text that is no recording.
    WriteFile(tmp / "photo.jpg", MakeJpeg(64, 48));
    std::vector<std::uint8_t> broken = MakeJpeg(64, 48);
    broken.resize(broken.size() / 2);
    WriteFile(tmp / "broken.jpg", broken);
    WriteFile(tmp / "drawing.krec", RedSquareRecording());
    WriteFile(tmp / "text.txt", {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c'});

    struct Case {
        const char *what;
        SHELTRA_HGDIOBJ object;
        int kind;
    };
    // Each handle is made here, before the count is taken; kind 0 means the call must fail and
    // hand back null.
    const Case cases[] = {
        {"pixels", SheltraGdiBitmapFromPixels(2, 2, pixels, 8), SHELTRA_OBJ_BITMAP},
        {"jpeg file", SheltraGdiBitmapFromFile((tmp / "photo.jpg").c_str()), SHELTRA_OBJ_BITMAP},
        {"recording file", SheltraGdiRecordingFromFile((tmp / "drawing.krec").c_str()),
         SHELTRA_OBJ_ENHMETAFILE},
        {"damaged jpeg", SheltraGdiBitmapFromFile((tmp / "broken.jpg").c_str()), 0},
        {"missing file", SheltraGdiBitmapFromFile((tmp / "none.jpg").c_str()), 0},
        {"no metafile", SheltraGdiRecordingFromFile((tmp / "text.txt").c_str()), 0},
        {"stride too short", SheltraGdiBitmapFromPixels(2, 2, pixels, 4), 0},
        {"no pixels", SheltraGdiBitmapFromPixels(0, 2, pixels, 8), 0},
        {"null pointer", SheltraGdiBitmapFromPixels(2, 2, nullptr, 8), 0},
    };
    // Only the pixels, JPEG file and recording file cases create objects, so deleting them all
    // leaves before - 3.
    const std::size_t before = gdi::ObjectCount();
    for (const Case &c : cases) {
        EXPECT_EQ(c.object != nullptr, c.kind != 0) << c.what;
        EXPECT_EQ(SheltraGdiGetObjectType(c.object), c.kind) << c.what;
    }
    // Deleting returns 1 only for a live object; the null handles of the failed cases give 0.
    for (const Case &c : cases)
        EXPECT_EQ(SheltraGdiDeleteObject(c.object), c.kind ? 1 : 0) << c.what;
    // After deletion a handle is stale: its type reads 0 and a second delete is refused rather
    // than freeing anything.
    for (const Case &c : cases) {
        EXPECT_EQ(SheltraGdiGetObjectType(c.object), 0) << c.what << " after deletion";
        EXPECT_EQ(SheltraGdiDeleteObject(c.object), 0) << c.what << " deleted twice";
    }
    EXPECT_EQ(gdi::ObjectCount(), before - 3);
    // A value never handed out, or one next to a live handle, names nothing.
    const SHELTRA_HGDIOBJ live = SheltraGdiBitmapFromPixels(2, 2, pixels, 8);
    // A handle value off by one from a live object must not be taken as that object.
    EXPECT_EQ(SheltraGdiGetObjectType(
                  reinterpret_cast<SHELTRA_HGDIOBJ>(reinterpret_cast<std::uintptr_t>(live) + 1)),
              0);
    EXPECT_EQ(SheltraGdiGetObjectType(reinterpret_cast<SHELTRA_HGDIOBJ>(std::uintptr_t(0x1234))), 0);
    EXPECT_EQ(SheltraGdiDeleteObject(live), 1);
}

TEST(PictureObjects, KindSizeAndOwnershipFollowTheObject)
{
    // 96 x 48 pixels with a stride of 96 * 4 bytes, one 32-bit word per pixel.
    const std::vector<std::uint32_t> pixels(96 * 48, 0x123456);
    const std::size_t before = gdi::ObjectCount();
    struct Case {
        UINT type;
        BOOL own;
        bool madeAsBitmap;
        HRESULT result;
    };
    const Case cases[] = {
        {PICTYPE_BITMAP, 1, true, S_OK},
        {PICTYPE_BITMAP, 0, true, S_OK},
        {PICTYPE_ENHMETAFILE, 1, true, E_INVALIDARG}, // a bitmap is no metafile
        {PICTYPE_BITMAP, 1, false, E_INVALIDARG},     // nor a recording a bitmap
        {PICTYPE_METAFILE, 1, false, S_OK},           // a recording stands for both metafiles
        {PICTYPE_ENHMETAFILE, 1, false, S_OK},
        {PICTYPE_ICON, 1, true, E_INVALIDARG},
    };
    TempFolder tmp;
    WriteFile(tmp / "drawing.krec", RedSquareRecording());
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "type " << c.type << " own " << c.own << " bitmap " << c.madeAsBitmap);
        const SHELTRA_HGDIOBJ object = c.madeAsBitmap
                                           ? SheltraGdiBitmapFromPixels(96, 48, pixels.data(), 96 * 4)
                                           : SheltraGdiRecordingFromFile((tmp / "drawing.krec").c_str());
        ASSERT_NE(object, nullptr);
        IPicture *picture = nullptr;
        ASSERT_EQ(PictureOf(object, c.type, c.own, &picture), c.result);
        // A refused creation does not take the object even when asked to own it, so the test still
        // deletes it with a result of 1.
        if (c.result != S_OK) {
            EXPECT_EQ(picture, nullptr);
            EXPECT_EQ(SheltraGdiDeleteObject(object), 1);
            continue;
        }
        SHORT type = 0;
        LONG width = 0, height = 0;
        OLE_HANDLE handle = nullptr;
        picture->get_Type(&type);
        picture->get_Width(&width);
        picture->get_Height(&height);
        picture->get_Handle(&handle);
        EXPECT_EQ(handle, object);
        if (c.madeAsBitmap) {
            EXPECT_EQ(type, PICTYPE_BITMAP);
            // Sizes are in hundredths of a millimetre: 96 pixels at 96 dpi make one inch, 2540; 48
            // pixels make 1270.
            EXPECT_EQ(width, 2540); // 96 pixels at 96 dpi
            EXPECT_EQ(height, 1270);
        } else {
            EXPECT_EQ(type, PICTYPE_ENHMETAFILE);
            // 10 pixels at 96 dpi are 10 / 96 * 2540 = 264.58, rounded to 265.
            EXPECT_EQ(width, 265); // 10 pixels
            EXPECT_EQ(height, 265);
        }
        {
            // An object for automation too: the same object, its size as a property.
            Ref<IDispatch> dispatch;
            ASSERT_EQ(picture->QueryInterface(IID_IDispatch, dispatch.Out()), S_OK);
            // The property is looked up by name and read through Invoke, and its value must equal
            // what get_Width returned.
            LPOLESTR name = const_cast<LPOLESTR>(u"Width");
            DISPID id = -1;
            ASSERT_EQ(dispatch.p->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
            DISPPARAMS none{nullptr, nullptr, 0, 0};
            VARIANT value;
            VariantInit(&value);
            ASSERT_EQ(
                dispatch.p->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr),
                S_OK);
            EXPECT_EQ(value.lVal, width);
        }
        // This is the last reference, so the picture goes now and takes the object with it only
        // when it owns it.
        picture->Release();
        EXPECT_EQ(SheltraGdiGetObjectType(object) != 0, !c.own) << "the owner deletes the object";
        if (!c.own) {
            EXPECT_EQ(SheltraGdiDeleteObject(object), 1);
        }
    }
    // Every object made in the loop is gone, whether the picture or the test deleted it.
    EXPECT_EQ(gdi::ObjectCount(), before);
    IPicture *none = nullptr;
    // A null object is refused and the out pointer stays null.
    EXPECT_EQ(PictureOf(nullptr, PICTYPE_BITMAP, 1, &none), E_INVALIDARG);
    EXPECT_EQ(none, nullptr);
}

TEST(PictureObjects, SavedPictureLoadsBackAndDamageIsRefused)
{
    // The folder is removed when the lambda returns, so the bitmap must not depend on the file
    // after it is loaded.
    const SHELTRA_HGDIOBJ object = [] {
        TempFolder tmp;
        WriteFile(tmp / "photo.jpg", MakeJpeg(80, 60));
        return SheltraGdiBitmapFromFile((tmp / "photo.jpg").c_str());
    }();
    ASSERT_NE(object, nullptr);
    Ref<IPicture> picture;
    ASSERT_EQ(PictureOf(object, PICTYPE_BITMAP, 1, &picture.p), S_OK);
    Ref<IStream> stream;
    stream.p = gdi::CreateMemoryStream();
    LONG size = 0;
    ASSERT_EQ(picture.p->SaveAsFile(stream.p, 1, &size), S_OK);
    const std::vector<std::uint8_t> saved = *gdi::MemoryStreamBytes(stream.p);
    ASSERT_EQ(std::size_t(size), saved.size());
    // The saved form starts with the picture's kind; the JPEG's start marker FF D8 at index 5
    // shows five bytes come before the photograph's data.
    EXPECT_EQ(saved[0], std::uint8_t(gdi::PictureKind::Jpeg));
    EXPECT_EQ(saved[5], 0xFF); // the photograph's own bytes follow
    EXPECT_EQ(saved[6], 0xD8);

    Ref<IStream> again;
    again.p = gdi::CreateMemoryStream(saved);
    Ref<IPicture> loaded;
    // Loads from the start of a fresh stream holding the saved bytes, with the saved size as the
    // claimed length.
    ASSERT_EQ(OleLoadPicture(again.p, size, 1, IID_IPicture, loaded.Out()), S_OK);
    LONG w1 = 0, w2 = 0;
    SHORT t = 0;
    picture.p->get_Width(&w1);
    loaded.p->get_Width(&w2);
    loaded.p->get_Type(&t);
    EXPECT_EQ(w1, w2);
    // 80 / 96 * 2540 = 2116.67, rounded to 2117.
    EXPECT_EQ(w1, 2117); // 80 pixels
    EXPECT_EQ(t, PICTYPE_BITMAP);

    // Drawn small into a recording, the photograph keeps its own pixels and its bytes.
    gdi::Recorder recorder;
    {
        gdi::Painter dc(recorder);
        // The painter is passed where Render takes its device context, and the photograph is drawn
        // into a 10 x 8 area.
        ASSERT_EQ(loaded.p->Render(&dc, 0, 0, 10, 8, 0, 0, 0, 0, nullptr), S_OK);
    }
    const std::string listing = recorder.Take().Listing();
    // The recording lists the picture at its own 80 x 60 size as a JPEG, not as pixels resampled
    // to 10 x 8.
    EXPECT_NE(listing.find("picture 0 80x60 jpeg\n"), std::string::npos) << listing;

    // Every round's stream lacks the saved bytes' last byte, so even a claim equal to what is
    // there (size - 1) is refused, as are a claim past it, zero and a negative length.
    for (LONG claimed : {size - 1, size + 1, LONG(0), LONG(-5)}) {
        Ref<IStream> cut;
        cut.p = gdi::CreateMemoryStream(std::vector<std::uint8_t>(saved.begin(), saved.end() - 1));
        Ref<IPicture> none;
        EXPECT_EQ(OleLoadPicture(cut.p, claimed, 1, IID_IPicture, none.Out()), E_FAIL) << claimed;
        EXPECT_EQ(none.p, nullptr);
    }
}

TEST(PictureObjects, RecordingRendersScaledOntoItsTarget)
{
    auto picture = std::make_shared<gdi::Picture>();
    picture->kind = gdi::PictureKind::Recording;
    picture->bytes = RedSquareRecording();
    Ref<IPicture> made;
    ASSERT_EQ(gdi::CreatePictureObject(picture, IID_IPicture, made.Out()), S_OK);
    // What is drawn is the picture saved and loaded again.
    Ref<IStream> stream;
    stream.p = gdi::CreateMemoryStream();
    LONG size = 0;
    ASSERT_EQ(made.p->SaveAsFile(stream.p, 1, &size), S_OK);
    std::uint64_t start = 1;
    // Saving leaves the stream at its end; it is moved back to 0 before loading. start begins at
    // 1, so reading 0 shows Seek reported the new position.
    ASSERT_EQ(stream.p->Seek(0, STREAM_SEEK_SET, &start), S_OK);
    EXPECT_EQ(start, 0u);
    Ref<IPicture> object;
    ASSERT_EQ(OleLoadPicture(stream.p, size, 1, IID_IPicture, object.Out()), S_OK);
    gdi::ImageSurface surface(200, 200);
    gdi::Painter dc(surface.Target());
    // The ten pixels drawn fill 100 x 50 at (50, 40).
    ASSERT_EQ(object.p->Render(&dc, 50, 40, 100, 50, 0, 0, 0, 0, nullptr), S_OK);
    struct Probe {
        int x, y;
        gdi::Colour colour;
    };
    // The square becomes the whole 100 x 50 target: columns 50 to 149 and rows 40 to 89 are red,
    // while column 49, column 150 and row 90 lie just outside.
    const Probe probes[] = {{50, 40, kRed},     {149, 89, kRed},     {100, 65, kRed},
                            {49, 40, 0xFFFFFF}, {150, 65, 0xFFFFFF}, {100, 90, 0xFFFFFF}};
    for (const Probe &p : probes)
        EXPECT_EQ(surface.PixelAt(p.x, p.y), p.colour) << p.x << "," << p.y;
    // A target with zero width is refused rather than drawn.
    EXPECT_EQ(object.p->Render(&dc, 0, 0, 0, 10, 0, 0, 0, 0, nullptr), E_INVALIDARG);
}

} // namespace

namespace
{

// A photograph loaded for paper becomes a picture of its own bytes and size: one decode in all,
// the load's own check.
TEST(PictureObjects, PaperPhotographIsDecodedOnceForItsPicture)
{
    const TempFolder tmp;
    const std::vector<std::uint8_t> jpeg = MakeJpeg(640, 480);
    WriteFile(tmp.path() / "photo.jpg", jpeg);
    // The count is reset so that only the decodes of the load below are counted.
    imaging::ResetDecodeCount();
    const auto picture = gdi::PictureFromPaper(imaging::LoadForPaper((tmp.path() / "photo.jpg").string()));
    ASSERT_TRUE(picture);
    EXPECT_EQ(imaging::DecodeCount(), 1u);
    EXPECT_EQ(picture->kind, gdi::PictureKind::Jpeg);
    // The picture carries the file's bytes unchanged, not a re-encoding.
    EXPECT_EQ(picture->bytes, jpeg);
    // 640 pixels at 96 dpi: 640 / 96 * 2540 = 16933.3, rounded to 16933; 480 pixels give exactly
    // 12700.
    EXPECT_EQ(picture->widthHimetric, 16933);
    EXPECT_EQ(picture->heightHimetric, 12700);
}

} // namespace
} // namespace KESMAR_UNITY_ID
