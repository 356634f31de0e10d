// PPDs of a test's own for a queue of its own (OwnQueue.h): cups-pdf's PPD with options added, so a
// test meets what real printers' PPDs say (an installable duplex unit, a size under a standard name)
// on a queue that prints as the shared ones do.
#pragma once

#include "tests/support/OwnQueue.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>

// cups-pdf's own PPD, as its queues print with it; empty where there is no cups-pdf.
inline std::string CupsPdfPpdText()
{
    std::ifstream in(OwnQueue::kPpd);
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
    std::string ppd = CupsPdfPpdText();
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

// cups-pdf's PPD with Folio as the printers that name it print it: 8.5 x 13 in (612 x 936 points)
// under the key of a standard size of 210 x 330 mm.
inline std::string FolioPpd(const std::filesystem::path &folder)
{
    const std::string path = CupsPdfPpd(folder, "folio.ppd", "");
    if (path.empty())
        return {};
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    std::string ppd = text.str();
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
