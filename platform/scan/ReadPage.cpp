// Devices, their settings and one page read through SANE.
#include "platform/scan/PageAssembler.h"
#include "platform/scan/ReadWatchdog.h"
#include "platform/scan/scan.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cstring>
#include <memory>

namespace scan
{
namespace
{

// SANE is initialised for each use and shut down after it, so that a device plugged in or out
// between two scans is seen, and no backend stays loaded while the program does other work.
class Session
{
  public:
    // ok_ records whether sane_init succeeded, so sane_exit is called only after a successful
    // start. The device is closed before SANE is shut down.
    Session() { ok_ = sane_init(nullptr, nullptr) == SANE_STATUS_GOOD; }
    ~Session()
    {
        if (handle_)
            sane_close(handle_);
        if (ok_)
            sane_exit();
    }
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // On failure handle_ is reset to null, so the destructor does not close a handle that was
    // never opened.
    bool Open(const std::string &device, std::string &error)
    {
        if (!ok_) {
            error = "the scanner library did not start";
            return false;
        }
        const SANE_Status status = sane_open(device.c_str(), &handle_);
        if (status != SANE_STATUS_GOOD) {
            handle_ = nullptr;
            error = sane_strstatus(status);
            return false;
        }
        return true;
    }
    bool Started() const { return ok_; }
    SANE_Handle Handle() const { return handle_; }

  private:
    bool ok_ = false;
    SANE_Handle handle_ = nullptr;
};

// Starts at 1 because SANE's option 0 holds the option count. Stops at the first null descriptor
// and answers -1 when no option has that name.
int FindOption(SANE_Handle handle, const std::string &name, const SANE_Option_Descriptor *&found)
{
    for (SANE_Int i = 1;; ++i) {
        const SANE_Option_Descriptor *d = sane_get_option_descriptor(handle, i);
        if (!d)
            return -1;
        if (d->name && name == d->name) {
            found = d;
            return i;
        }
    }
}

// An inactive or read-only option is reported just like a missing one. A value that std::stoi or
// std::stod cannot parse throws and becomes SANE_STATUS_INVAL. Option types other than these four
// leave the status at INVAL.
bool SetOption(SANE_Handle handle, const std::string &name, const std::string &value, std::string &error)
{
    const SANE_Option_Descriptor *d = nullptr;
    const int index = FindOption(handle, name, d);
    if (index < 0 || !SANE_OPTION_IS_ACTIVE(d->cap) || !SANE_OPTION_IS_SETTABLE(d->cap)) {
        error = "the device has no setting " + name;
        return false;
    }
    SANE_Status status = SANE_STATUS_INVAL;
    try {
        switch (d->type) {
        case SANE_TYPE_BOOL: {
            // Only "yes", "true" and "1" count as true; any other text sets the option false.
            SANE_Bool b = value == "yes" || value == "true" || value == "1";
            status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &b, nullptr);
            break;
        }
        case SANE_TYPE_INT: {
            SANE_Int v = std::stoi(value);
            status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &v, nullptr);
            break;
        }
        case SANE_TYPE_FIXED: {
            SANE_Fixed v = SANE_FIX(std::stod(value));
            status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, &v, nullptr);
            break;
        }
        case SANE_TYPE_STRING: {
            // The buffer is the option's declared size, zero-filled, and the value must leave room
            // for the terminating NUL: with size 8, "Gray" fits and an 8-character value is
            // refused.
            std::string buffer(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
            if (value.size() >= buffer.size())
                break;
            std::memcpy(buffer.data(), value.data(), value.size());
            status = sane_control_option(handle, index, SANE_ACTION_SET_VALUE, buffer.data(), nullptr);
            break;
        }
        default:
            break;
        }
    } catch (const std::exception &) {
        status = SANE_STATUS_INVAL;
    }
    if (status != SANE_STATUS_GOOD) {
        error = "the device refused " + name + " " + value + ": " + sane_strstatus(status);
        return false;
    }
    return true;
}

int IntValue(SANE_Handle handle, int index, const SANE_Option_Descriptor *d)
{
    SANE_Word word = 0;
    if (sane_control_option(handle, index, SANE_ACTION_GET_VALUE, &word, nullptr) != SANE_STATUS_GOOD)
        return 0;
    // A failed read answers 0, and a fixed-point value is truncated toward zero.
    return d->type == SANE_TYPE_FIXED ? static_cast<int>(SANE_UNFIX(word)) : word;
}

// An unknown format sets known to false; the Gray it then returns has no meaning.
detail::FrameKind KindOf(SANE_Frame frame, bool &known)
{
    known = true;
    switch (frame) {
    case SANE_FRAME_GRAY:
        return detail::FrameKind::Gray;
    case SANE_FRAME_RGB:
        return detail::FrameKind::Rgb;
    case SANE_FRAME_RED:
        return detail::FrameKind::Red;
    case SANE_FRAME_GREEN:
        return detail::FrameKind::Green;
    case SANE_FRAME_BLUE:
        return detail::FrameKind::Blue;
    default:
        known = false;
        return detail::FrameKind::Gray;
    }
}

Result Fail(Outcome outcome, std::string error)
{
    Result r;
    r.outcome = outcome;
    r.error = std::move(error);
    return r;
}

} // namespace

std::vector<Device> LocalDevices()
{
    std::vector<Device> devices;
    Session session;
    const SANE_Device **list = nullptr;
    // SANE_TRUE asks for local devices only. The list belongs to SANE, so its names are copied
    // into strings before the session ends.
    if (!session.Started() || sane_get_devices(&list, SANE_TRUE) != SANE_STATUS_GOOD || !list)
        return devices;
    for (; *list; ++list) {
        const SANE_Device *d = *list;
        devices.push_back({d->name ? d->name : "",
                           std::string(d->vendor ? d->vendor : "") + " " + (d->model ? d->model : "")});
    }
    return devices;
}

DeviceChoices ChoicesOf(const std::string &device)
{
    DeviceChoices choices;
    Session session;
    std::string error;
    if (!session.Open(device, error))
        return choices;
    SANE_Handle h = session.Handle();
    const SANE_Option_Descriptor *d = nullptr;
    int index = FindOption(h, SANE_NAME_SCAN_MODE, d);
    // Modes are offered only when the option is a string with a list of allowed values. The
    // current mode is read into a buffer of the option's size, and c_str() cuts it at its NUL.
    if (index > 0 && d->type == SANE_TYPE_STRING && d->constraint_type == SANE_CONSTRAINT_STRING_LIST) {
        for (const SANE_String_Const *s = d->constraint.string_list; *s; ++s)
            choices.modes.emplace_back(*s);
        std::string current(static_cast<std::size_t>(std::max<SANE_Int>(d->size, 1)), '\0');
        if (sane_control_option(h, index, SANE_ACTION_GET_VALUE, current.data(), nullptr) == SANE_STATUS_GOOD)
            choices.mode = current.c_str();
    }
    index = FindOption(h, SANE_NAME_SCAN_RESOLUTION, d);
    if (index > 0 && (d->type == SANE_TYPE_INT || d->type == SANE_TYPE_FIXED)) {
        const auto value = [d](SANE_Word w) {
            return d->type == SANE_TYPE_FIXED ? static_cast<int>(SANE_UNFIX(w)) : static_cast<int>(w);
        };
        // A word list holds its count in element 0. A range ignores its step: 75 to 600 offers 75,
        // 100, 150, 200, 300, 400 and 600.
        if (d->constraint_type == SANE_CONSTRAINT_WORD_LIST) {
            for (SANE_Int i = 1; i <= d->constraint.word_list[0]; ++i)
                choices.resolutions.push_back(value(d->constraint.word_list[i]));
        } else if (d->constraint_type == SANE_CONSTRAINT_RANGE) {
            // A range offers the usual steps of a flatbed that lie inside it.
            const int low = value(d->constraint.range->min), high = value(d->constraint.range->max);
            for (int r : {50, 75, 100, 150, 200, 300, 400, 600, 1200})
                if (r >= low && r <= high)
                    choices.resolutions.push_back(r);
        }
        choices.resolution = IntValue(h, index, d);
    }
    return choices;
}

// Any refused setting ends the call with NotReady before scanning starts. Each frame begins with
// its own sane_start, so a three-pass device's colour frames are all read into one PageAssembler.
Result ReadPage(const std::string &device, const PageSettings &settings, const RowsArrived &onRows)
{
    Session session;
    std::string error;
    if (!session.Open(device, error))
        return Fail(Outcome::NotReady, error);
    SANE_Handle h = session.Handle();
    // The mode first: it decides which of the device's other settings are active.
    if (!settings.mode.empty() && !SetOption(h, SANE_NAME_SCAN_MODE, settings.mode, error))
        return Fail(Outcome::NotReady, error);
    for (const auto &[name, value] : settings.extra)
        if (!SetOption(h, name, value, error))
            return Fail(Outcome::NotReady, error);
    if (settings.resolution > 0 &&
        !SetOption(h, SANE_NAME_SCAN_RESOLUTION, std::to_string(settings.resolution), error))
        return Fail(Outcome::NotReady, error);

    detail::PageAssembler page;
    // Each read is bracketed by Enter and Leave. Leave is told whether the read made progress
    // (data or any non-GOOD status) and answers false to abandon the page.
    detail::ReadWatchdog watchdog(h, settings.stallLimit);
    std::vector<unsigned char> buffer(64 * 1024);
    for (bool first = true;; first = false) {
        SANE_Status status = sane_start(h);
        if (status != SANE_STATUS_GOOD) {
            sane_cancel(h);
            if (status == SANE_STATUS_CANCELLED)
                return Fail(Outcome::Interrupted, "");
            // A start refused before any frame means the device was not ready; one refused later
            // interrupts a page already under way. A cancellation carries no message.
            return Fail(first ? Outcome::NotReady : Outcome::Interrupted, sane_strstatus(status));
        }
        SANE_Parameters p;
        if (sane_get_parameters(h, &p) != SANE_STATUS_GOOD) {
            sane_cancel(h);
            return Fail(Outcome::Interrupted, "the device did not describe its page");
        }
        bool known = false;
        detail::FrameShape shape;
        shape.kind = KindOf(p.format, known);
        shape.depth = p.depth;
        shape.bytesPerLine = p.bytes_per_line;
        shape.pixelsPerLine = p.pixels_per_line;
        shape.lines = p.lines;
        if (!known || !page.BeginFrame(shape, error)) {
            sane_cancel(h);
            return Fail(Outcome::Interrupted, known ? error : "the device sends a frame of an unknown kind");
        }
        for (;;) {
            SANE_Int got = 0;
            watchdog.Enter();
            status = sane_read(h, buffer.data(), static_cast<SANE_Int>(buffer.size()), &got);
            if (!watchdog.Leave(status != SANE_STATUS_GOOD || got > 0)) {
                sane_cancel(h);
                return Fail(Outcome::Interrupted, "the device stopped sending the page");
            }
            if (status == SANE_STATUS_EOF)
                break;
            if (status != SANE_STATUS_GOOD) {
                sane_cancel(h);
                return Fail(Outcome::Interrupted,
                            status == SANE_STATUS_CANCELLED ? "" : sane_strstatus(status));
            }
            const int before = page.RowsDone();
            page.Add(buffer.data(), static_cast<std::size_t>(got));
            // onRows is called only when at least one whole row was added, and it receives the
            // page built so far.
            if (onRows && page.RowsDone() != before)
                onRows(page.SoFar());
        }
        if (!page.EndFrame(error)) {
            sane_cancel(h);
            return Fail(Outcome::Interrupted, error);
        }
        // Frames continue until the device marks one as the last.
        if (p.last_frame)
            break;
    }
    // Called after the last frame as well, to end the scan before the session closes the device.
    sane_cancel(h);
    Result r;
    r.outcome = Outcome::Image;
    r.image = page.TakePage();
    return r;
}

} // namespace scan
