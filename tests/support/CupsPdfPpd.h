// PPDs of a test's own for a queue of its own (OwnQueue.h): cups-pdf's PPD with options added, so a
// test meets what real printers' PPDs say (an installable duplex unit, a size under a standard name)
// on a queue that prints as the shared ones do.
#pragma once

#include "tests/support/OwnQueue.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// The text of the PPD at `path`; empty where there is none.
inline std::string PpdText(const std::filesystem::path &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// cups-pdf's PPD with `options` among its own before its page sizes, `paper` its default and
// `appended` at its end (a group of options of its own), written into `folder` as `name`; empty where
// there is no cups-pdf.
inline std::string CupsPdfPpd(const std::filesystem::path &folder, const std::string &name,
                              const std::string &options, const std::string &paper = "A4",
                              const std::string &appended = {})
{
    std::string ppd = PpdText(OwnQueue::kPpd);
    const std::size_t sizes = ppd.find("*OpenUI *PageSize");
    if (sizes == std::string::npos)
        return {};
    ppd.insert(sizes, options);
    const std::size_t chosen = ppd.find("*DefaultPageSize: A4");
    if (chosen != std::string::npos)
        ppd.replace(chosen, 20, "*DefaultPageSize: " + paper);
    const std::filesystem::path path = folder / name;
    std::ofstream(path) << ppd << appended;
    return path.string();
}

// cups-pdf's PPD for a printer with both sides, on the long edge by default, through a duplex unit
// that is an installable option, `installed` or not: a queue whose administrator says the unit is
// missing keeps the PPD's default sides.
inline std::string DuplexUnitPpd(const std::filesystem::path &folder, bool installed)
{
    return CupsPdfPpd(folder, installed ? "duplex-unit.ppd" : "no-duplex-unit.ppd",
                      "*OpenUI *Duplex/2-Sided Printing: PickOne\n*DefaultDuplex: DuplexNoTumble\n"
                      "*Duplex None/Off: \"\"\n*Duplex DuplexNoTumble/Long Edge: \"\"\n"
                      "*Duplex DuplexTumble/Short Edge: \"\"\n*CloseUI: *Duplex\n",
                      "A4",
                      std::string("*OpenGroup: InstallableOptions/Installable Options\n"
                                  "*OpenUI *OptionDuplex/Duplex Unit: Boolean\n*DefaultOptionDuplex: ") +
                          (installed ? "True" : "False") +
                          "\n*OptionDuplex True/Installed: \"\"\n*OptionDuplex False/Not Installed: \"\"\n"
                          "*CloseUI: *OptionDuplex\n*CloseGroup: InstallableOptions\n"
                          "*UIConstraints: *OptionDuplex False *Duplex\n"
                          "*UIConstraints: *Duplex *OptionDuplex False\n");
}

// cups-pdf's PPD for a printer with defaults of its own: in colour or not (the scheduler tells a
// queue's colour by its *ColorDevice), at `dpi` (among cups-pdf's resolutions where `listed`, else
// as a lone *DefaultResolution with no option of resolutions, as many printers' PPDs give it; 0:
// naming no resolution at all) and with both sides offered, `sides` ("None", "DuplexNoTumble" or
// "DuplexTumble") the default.
inline std::string DefaultsPpd(const std::filesystem::path &folder, const std::string &name, bool colour,
                               int dpi, bool listed, const std::string &sides)
{
    const std::string path =
        CupsPdfPpd(folder, name,
                   "*OpenUI *Duplex/2-Sided Printing: PickOne\n*DefaultDuplex: " + sides +
                       "\n*Duplex None/Off: \"\"\n*Duplex DuplexNoTumble/Long Edge: \"\"\n"
                       "*Duplex DuplexTumble/Short Edge: \"\"\n*CloseUI: *Duplex\n");
    if (path.empty())
        return {};
    std::string ppd = PpdText(path);
    const std::string device = "*ColorDevice:\tTrue", resolution = "*DefaultResolution: 300dpi\n",
                      closing = "*CloseUI: *Resolution\n";
    const std::size_t isColour = ppd.find(device), open = ppd.find("*OpenUI *Resolution"),
                      chosen = ppd.find(resolution), close = ppd.find(closing);
    if (isColour == std::string::npos || open == std::string::npos || chosen == std::string::npos ||
        close == std::string::npos)
        return {};
    const std::string dflt = dpi > 0 ? "*DefaultResolution: " + std::to_string(dpi) + "dpi\n" : "";
    if (listed && dpi > 0)
        ppd.replace(chosen, resolution.size(), dflt);
    else
        ppd.replace(open, close + closing.size() - open, dflt);
    if (!colour)
        ppd.replace(isColour, device.size(), "*ColorDevice:\tFalse");
    std::ofstream(path, std::ios::trunc) << ppd;
    return path;
}

// cups-pdf's PPD with Folio as the printers that name it print it: 8.5 x 13 in (612 x 936 points)
// under the key of a standard size of 210 x 330 mm.
inline std::string FolioPpd(const std::filesystem::path &folder)
{
    const std::string path = CupsPdfPpd(folder, "folio.ppd", "");
    if (path.empty())
        return {};
    std::string ppd = PpdText(path);
    const std::pair<const char *, const char *> added[] = {
        {"*DefaultPageSize: A4\n",
         "*PageSize Folio/Folio: \"<</PageSize[612 936]/ImagingBBox null>>setpagedevice\"\n"},
        {"*DefaultPageRegion: A4\n",
         "*PageRegion Folio/Folio: \"<</PageSize[612 936]/ImagingBBox null>>setpagedevice\"\n"},
        {"*DefaultImageableArea: A4\n", "*ImageableArea Folio/Folio: \"0 0 612 936\"\n"},
        {"*DefaultPaperDimension: A4\n", "*PaperDimension Folio/Folio: \"612 936\"\n"},
    };
    for (const auto &[after, line] : added) {
        const std::size_t at = ppd.find(after);
        if (at == std::string::npos)
            return {};
        ppd.insert(at + std::string(after).size(), line);
    }
    std::ofstream(path, std::ios::trunc) << ppd;
    return path;
}

// cups-pdf's PPD for a printer that lists one paper, A4, and takes no size of the user's own.
inline std::string A4OnlyPpd(const std::filesystem::path &folder)
{
    const std::string path = CupsPdfPpd(folder, "a4-only.ppd", "");
    std::string ppd = PpdText(path);
    const std::size_t custom = ppd.find("*VariablePaperSize: True"),
                      customEnd = ppd.find("*ParamCustomPageSize HeightOffset");
    if (path.empty() || custom == std::string::npos || customEnd == std::string::npos)
        return {};
    ppd.erase(custom, ppd.find('\n', customEnd) + 1 - custom);
    std::istringstream lines(ppd);
    std::string kept;
    for (std::string line; std::getline(lines, line);) {
        const bool paper = line.starts_with("*PageSize ") || line.starts_with("*PageRegion ") ||
                           line.starts_with("*ImageableArea ") || line.starts_with("*PaperDimension ");
        if (!paper || line.find(" A4/") != std::string::npos)
            kept += line + "\n";
    }
    std::ofstream(path, std::ios::trunc) << kept;
    return path;
}

// cups-pdf's PPD for a colour printer whose colour model the user may choose: colour ("RGB") its
// default, grey ("Gray") the other.
inline std::string ColourModelPpd(const std::filesystem::path &folder, const std::string &name)
{
    return CupsPdfPpd(folder, name,
                      "*OpenUI *ColorModel/Color Model: PickOne\n*DefaultColorModel: RGB\n"
                      "*ColorModel Gray/Grayscale: \"<</ProcessColorModel /DeviceGray>>setpagedevice\"\n"
                      "*ColorModel RGB/Color: \"<</ProcessColorModel /DeviceRGB>>setpagedevice\"\n"
                      "*CloseUI: *ColorModel\n");
}

// cups-pdf's PPD with `resolutions` ("600dpi", "1200x600dpi": across, then down) in place of its own,
// `chosen` the default.
inline std::string ResolutionsPpd(const std::filesystem::path &folder, const std::string &name,
                                  const std::vector<std::string> &resolutions, const std::string &chosen)
{
    const std::string path = CupsPdfPpd(folder, name, "");
    if (path.empty())
        return {};
    std::string ppd = PpdText(path);
    const std::string closing = "*CloseUI: *Resolution\n";
    const std::size_t open = ppd.find("*OpenUI *Resolution"), close = ppd.find(closing);
    if (open == std::string::npos || close == std::string::npos)
        return {};
    std::string own = "*OpenUI *Resolution/Output Resolution: PickOne\n*OrderDependency: 100 AnySetup "
                      "*Resolution\n*DefaultResolution: " +
                      chosen + "\n";
    for (const std::string &dpi : resolutions) {
        const std::size_t by = dpi.find('x');
        const std::string across = dpi.substr(0, std::min(by, dpi.size() - 3)),
                          down =
                              by == std::string::npos ? across : dpi.substr(by + 1, dpi.size() - 3 - by - 1);
        own += "*Resolution " + dpi + "/" + dpi + ": \"<</HWResolution[" + across + " " + down +
               "]>>setpagedevice\"\n";
    }
    ppd.replace(open, close + closing.size() - open, own + closing);
    std::ofstream(path, std::ios::trunc) << ppd;
    return path;
}
