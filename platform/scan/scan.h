// Scanners: the layer that stands in for the original's TWAIN source choice and acquisition.
//
// Only devices attached to this computer are offered (network scanners of saned are left out:
// a page is read where the user stands). One page is read at a time, from the device's grey or
// colour frames in one or three passes, at 1, 8 or 16 bits a sample, with its height known or
// not (hand scanners and document feeders tell it only at the end); it comes back as a 24-bit
// picture. A read ends in one of three outcomes: a picture; the device not ready (none attached,
// busy, jammed, out of paper, refusing to open or start); or interrupted (the user cancelled,
// the device failed part way). Failure is a result, never an exception.
//
// The windows (a device list when there is more than one, and our own page window with the
// device's mode and resolution, Scan and Cancel, painting the page as it arrives) are shown
// through `ui::ShowModal`, so tests answer them like any other window.
#pragma once

#include <QImage>

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

class QWidget;

namespace scan
{

struct Device {
    std::string name;  // what the device is opened by ("test:0")
    std::string label; // vendor and model, for the user
};

enum class Outcome {
    Image,      // `image` holds the page
    NotReady,   // nothing attached, or the device would not open or start
    Interrupted // cancelled, or the device failed while the page was read
};

struct Result {
    Outcome outcome = Outcome::NotReady;
    QImage image;      // RGB888 when `outcome` is Image, else null
    std::string error; // what the device said; empty for an image or a cancel
};

// A page read that brings no data for this long is cancelled and ends as Interrupted: a device
// that stopped sending must not hold the program. Generous, as a flatbed may pause between bands
// (a lamp warming up, a carriage returning) before sending more.
inline constexpr std::chrono::seconds ReadStallLimit{60};

// The device's own settings for one page. Empty mode and zero resolution keep the device's
// current values; `extra` sets further options of the device by name (value as text: "yes",
// "no", a number or a list entry), in that order, before mode and resolution.
struct PageSettings {
    std::string mode;
    int resolution = 0;
    std::vector<std::pair<std::string, std::string>> extra;
    std::chrono::milliseconds stallLimit = ReadStallLimit;
};

// The choices the page window offers for a device: its modes and resolutions, and the current
// ones. Empty when the device does not open.
struct DeviceChoices {
    std::vector<std::string> modes;
    std::vector<int> resolutions;
    std::string mode;
    int resolution = 0;
};

// A page larger than this many pixels is refused before it is read: a device or setting that
// claims it would exhaust memory.
inline constexpr long long MaxPagePixels = 20000LL * 20000LL;

std::vector<Device> LocalDevices();
DeviceChoices ChoicesOf(const std::string &device);

// Reads one page without windows. `onRows` is called as the page arrives, with the picture as
// far as it is known (its height grows while it is unknown).
using RowsArrived = std::function<void(const QImage &soFar)>;
Result ReadPage(const std::string &device, const PageSettings &settings, const RowsArrived &onRows = {});

// The device list window ("frmScanSource"): with no device it answers NotReady at once, with one
// it takes that one without a window. `chosen` is set when the outcome is Image.
Outcome ChooseDevice(QWidget *parent, std::string &chosen);

// The page window ("frmScanPage"): the device's modes and resolutions, Scan and Cancel. Scan
// reads the page into the window and closes it; Cancel, or closing it, answers Interrupted.
// `extra` is passed through to the device (tests use it to choose the device's frames).
Result AcquirePage(QWidget *parent, const std::string &device,
                   const std::vector<std::pair<std::string, std::string>> &extra = {});

} // namespace scan
