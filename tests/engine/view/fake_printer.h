// A printer a test describes, and font metrics whose digits are all 10 pixels wide: the layout's
// devices in the view's tests.
#pragma once

#include "engine/view/LayoutDevice.h"
#include "platform/gdi/gdi.h"

#include <string>
#include <vector>

namespace
{

// Every digit is 10 pixels wide, so a column of n characters (n x 256 stored) is 10n pixels.
class TenPixelDigits final : public gdi::FontMetrics
{
  public:
    double TextAdvance(const gdi::FontRequest &, std::string_view) override { return 1000; }
};

class FakePrinter final : public view::PrinterAccess
{
  public:
    view::DeviceFacts facts;
    bool usable = true;
    std::vector<print::Paper> papers;
    std::int32_t fields = 0;
    bool extentsKnown = false;
    int minWidth = 0, minLength = 0, maxWidth = 0, maxLength = 0;
    print::PrinterSettings seen;

    bool Facts(const std::string &, const print::PrinterSettings &settings, view::DeviceFacts &out) override
    {
        seen = settings;
        out = facts;
        return usable;
    }
    std::vector<print::Paper> Papers(const std::string &) override { return papers; }
    std::int32_t SupportedFields(const std::string &) override { return fields; }
    bool PaperExtents(const std::string &, int &a, int &b, int &c, int &d) override
    {
        a = minWidth, b = minLength, c = maxWidth, d = maxLength;
        return extentsKnown;
    }
    int FormNumber(const std::string &, const std::string &name) override
    {
        return name == "Photo" ? 130 : 256;
    }
};

} // namespace
