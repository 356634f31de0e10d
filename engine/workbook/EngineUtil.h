// Small services of the report engine that the workbook engine and the view call: the chunked
// file copy, the lookup of a printer's form, the empty operation run before a book is made, and
// copies of a module's compiled resources.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace wb
{

// Copies source to target in chunks of 65536 bytes and answers 1, or 0 when the source cannot
// be read or the target cannot be written. The copy goes to a new file beside the target that
// is renamed over it only when complete, so a failed copy leaves the target as it was. The
// copy is an ordinary file (read and write for its owner, as the umask allows). Paths are
// file-system paths (UTF-8).
int CopyFileChunked(const std::string &source, const std::string &target);

// The print layer installs this: the names of a printer's forms in the printer's order, or
// false when the printer cannot be opened.
using PrinterFormLister = std::function<bool(const std::string &printer, std::vector<std::string> &forms)>;
void SetPrinterFormLister(PrinterFormLister lister);

// The 1-based position of the form named formName on the printer, searching from the last form
// to the first (so of two equal names the later wins); 256 (the user-defined paper number)
// when no form has the name, the printer cannot be opened, or no print layer is installed.
int FindPrinterForm(const std::string &printerName, const std::string &formName);

// The print layer installs this too: the device name and current settings of a printer (the
// default printer when `printer` is empty) as a Windows DEVMODEA without driver bytes, or false
// when there is no such printer.
using PrinterSettingsSource =
    std::function<bool(const std::string &printer, std::string &device, std::vector<uint8_t> &devModeA)>;
void SetPrinterSettingsSource(PrinterSettingsSource source);
bool CurrentPrinterSettings(const std::string &printer, std::string &device, std::vector<uint8_t> &devModeA);

// Called first when a book is created, read or opened for writing; it does nothing.
void EngineNop();

// A module's compiled resources, found by type and by name or number.
struct ResourceEntry {
    const char *type;
    int id;           // used when name is null
    const char *name; // or null
    const void *data;
    std::size_t size;
};
struct ResourceTable {
    const ResourceEntry *entries;
    std::size_t count;
};
struct ResourceName {
    ResourceName(int id) : id(id) {}
    ResourceName(const char *name) : name(name) {}
    int id = 0;
    const char *name = nullptr;
};
// A copy of the resource's bytes; nothing when the module has no such resource.
std::optional<std::vector<std::uint8_t>> LoadResourceCopy(const ResourceTable &module, ResourceName name,
                                                          std::string_view type);

} // namespace wb
