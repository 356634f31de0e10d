// The control's own drawing in its window, grabbed as pixels: at design time a framed name in
// control mode and the raised icon frame in object mode; at run time in object mode nothing.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/support/ResourcePicture.h"
#include "engine/flat/FlatFunctions.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/win/winqt.h"

#include <QImage>
#include <QPainter>
#include <QWidget>
#include <gtest/gtest.h>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

struct DesignSite final : IHostSite {
    VARIANT_BOOL userMode = VARIANT_FALSE;
    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        *o = iid == IID_IUnknown || iid == IID_IHostSite ? this : nullptr;
        return *o ? S_OK : E_NOINTERFACE;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT GetAmbientUserMode(VARIANT_BOOL *mode) override { return *mode = userMode, S_OK; }
    HRESULT GetPositionRect(RECT *rect) override { return *rect = RECT{0, 0, 300, 200}, S_OK; }
    HRESULT OnPositionChange(const RECT *) override { return S_OK; }
    HRESULT OnPropertyChanged(DISPID) override { return S_OK; }
    HRESULT OnViewChange() override { return S_OK; }
};

QImage Drawn(SheltraControl &control, int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 10)); // what the control leaves alone stays green
    QPainter painter(&image);
    control.DrawControl(painter, RECT{0, 0, width, height});
    painter.end();
    return image;
}

bool Is(const QImage &image, int x, int y, QColor colour)
{
    return image.pixelColor(x, y) == colour;
}

TEST(ControlDrawing, DesignTimeFramesAndRunTimeObjectMode)
{
    ISheltra *c = nullptr;
    ASSERT_EQ(SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&c)), S_OK);
    auto &control = *static_cast<SheltraControl *>(c);
    IControlEmbedding *embedding = nullptr;
    c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding));
    DesignSite site;
    embedding->SetClientSite(&site);

    c->put_ObjectMode(xlomControl);
    QImage image = Drawn(control, 300, 200);
    EXPECT_TRUE(Is(image, 0, 0, Qt::black));
    EXPECT_TRUE(Is(image, 299, 199, Qt::black));
    EXPECT_TRUE(Is(image, 5, 5, Qt::white));
    int dark = 0;
    for (int y = 80; y < 120; ++y)
        for (int x = 20; x < 280; ++x)
            dark += image.pixelColor(x, y).lightness() < 128;
    EXPECT_GT(dark, 50) << "the name in the middle";

    c->put_ObjectMode(xlomObject);
    image = Drawn(control, 28, 28);
    EXPECT_TRUE(Is(image, 0, 0, Qt::black));
    EXPECT_TRUE(Is(image, 27, 27, Qt::black));
    EXPECT_TRUE(Is(image, 26, 10, QColor(128, 128, 128)));
    EXPECT_TRUE(Is(image, 10, 26, QColor(128, 128, 128)));
    EXPECT_TRUE(Is(image, 1, 10, Qt::white));
    EXPECT_TRUE(Is(image, 10, 1, Qt::white));
    // Inside the frame, the toolbox picture pixel for pixel.
    const QImage toolbox = ResourcePicture(1);
    ASSERT_EQ(toolbox.size(), QSize(24, 24));
    EXPECT_EQ(image.copy(2, 2, 24, 24), toolbox.convertToFormat(image.format()));

    // At run time an object-mode control draws nothing.
    site.userMode = VARIANT_TRUE;
    image = Drawn(control, 28, 28);
    EXPECT_TRUE(Is(image, 0, 0, QColor(10, 200, 10)));
    EXPECT_TRUE(Is(image, 14, 14, QColor(10, 200, 10)));
    embedding->SetClientSite(nullptr);
    embedding->Release();
    c->Release();
}

// A plain host's child window becomes the control's own, in control mode; a top-level window
// gets a hidden child window of the control, which stays in object mode.
TEST(ControlDrawing, PlainHostsWindowsAtCreation)
{
    QWidget form;
    QWidget *place = new QWidget(&form);
    form.show();
    SHELTRA_HANDLE h = nullptr;
    ASSERT_EQ(SheltraCreate(win::HandleOfWidget(place), &h), 1);
    ENUM_OBJECTMODE mode = xlomObject;
    ControlOfHandle(h)->get_ObjectMode(&mode);
    EXPECT_EQ(mode, xlomControl);
    EXPECT_TRUE(place->findChildren<QWidget *>().isEmpty()) << "the window is taken as it is";
    EXPECT_EQ(SheltraRelease(h), 1);

    const int before = static_cast<int>(form.findChildren<QWidget *>().size());
    ASSERT_EQ(SheltraCreate(win::HandleOfWidget(&form), &h), 1);
    ControlOfHandle(h)->get_ObjectMode(&mode);
    EXPECT_EQ(mode, xlomObject);
    EXPECT_EQ(static_cast<int>(form.findChildren<QWidget *>().size()), before + 1);
    EXPECT_EQ(SheltraRelease(h), 1);
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
