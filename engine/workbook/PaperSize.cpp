// The printer settings of a sheet (PLS): a printer's DEVMODE with the paper asked for, in the
// form the book's version stores (DEVMODEW in BIFF8, DEVMODEA in BIFF5/7).
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "engine/workbook/BookTable.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/TextConversion.h"
#include "engine/workbook/api/PageSetup.h"
#include "engine/workbook/api/PrinterHooks.h"

using namespace wb;

namespace
{

// DEVMODEA field offsets.
constexpr int kNameBytes = 32;
constexpr int kSpecVersion = 32;
constexpr int kSize = 36;
constexpr int kDriverExtra = 38;
constexpr int kFields = 40;
constexpr int kOrientation = 44;
constexpr int kFormName = 70;
constexpr int kAfterFormName = 102;
constexpr int kFixedFieldBytes = kFormName - kSpecVersion; // spec version .. collate
constexpr uint32_t kPaperFields = 0x0F;                    // orientation, paper size, length, width
constexpr uint32_t kFormNameField = 0x10000;
constexpr int kUserDefinedPaper = 256;

// Up to 32 UTF-16 characters of the ANSI text, zero-padded to 64 bytes.
void PutWideName(uint8_t *field, const std::string &ansi)
{
    std::vector<uint8_t> wide(ansi.size() * 2 + 2, 0);
    Biff8TextInfo info;
    EncodeBiff8Text(&info, wide.data(), ansi.c_str(), int(ansi.size()));
    std::memset(field, 0, 64);
    if (info.highByte) {
        std::memcpy(field, wide.data(), std::min<size_t>(info.count, 32) * 2);
    } else {
        for (size_t i = 0; i < std::min<size_t>(info.count, 32); ++i)
            field[2 * i] = wide[i];
    }
}

} // namespace

static int SetPaperSizeEngineUnguarded(int index, int sheetNo, int paperLength, int paperWidth,
                                       const char *paperName, const char *printerName)
{
    BookData *book = nullptr;
    if (const int rc = LookupBook(index, book))
        return rc;
    if (book->readOnly)
        return EngineCode::errAction;
    if (const int code = CheckSheet(*book, sheetNo))
        return code;
    std::string device;
    std::vector<uint8_t> mode;
    if (!CurrentPrinterSettings(printerName ? printerName : "", device, mode))
        return EngineCode::errParam;
    if (mode.size() < size_t(kAfterFormName) ||
        GetU16(mode.data() + kSize) + GetU16(mode.data() + kDriverExtra) == 0)
        return EngineCode::errNoData;
    SheetData &sheet = book->sheets[size_t(sheetNo)];
    // Settings without driver bytes: the record ends with the structure itself.
    mode.resize(std::min<size_t>(mode.size(), GetU16(mode.data() + kSize)));
    PutU16(mode.data() + kDriverExtra, 0);
    const int paper = paperName ? FindPrinterForm(device, paperName) : kUserDefinedPaper;
    uint32_t fields = GetU32(mode.data() + kFields) | kPaperFields;
    if (paperName)
        fields |= kFormNameField;
    PutU32(mode.data() + kFields, fields);
    PutU16(mode.data() + kOrientation, sheet.printOptions.orientation == 2 ? 1 : 2);
    PutU16(mode.data() + kOrientation + 2, uint16_t(paper));
    PutU16(mode.data() + kOrientation + 4, uint16_t(paperLength));
    PutU16(mode.data() + kOrientation + 6, uint16_t(paperWidth));

    std::vector<uint8_t> pls(2, 0); // environment 0: Windows
    if (book->Biff8()) {
        uint8_t name[64];
        PutWideName(name, device);
        pls.insert(pls.end(), name, name + 64);
        pls.insert(pls.end(), mode.begin() + kSpecVersion, mode.begin() + kFormName);
        uint8_t form[64] = {};
        if (paperName)
            PutWideName(form, paperName);
        pls.insert(pls.end(), form, form + 64);
        pls.insert(pls.end(), mode.begin() + kAfterFormName, mode.end());
        PutU16(pls.data() + 2 + 64 + (kSize - kSpecVersion), uint16_t(mode.size() + 64));
    } else {
        std::memset(mode.data(), 0, kNameBytes);
        std::memcpy(mode.data(), device.data(), std::min<size_t>(device.size(), kNameBytes));
        if (paperName) {
            std::memset(mode.data() + kFormName, 0, kNameBytes);
            std::memcpy(mode.data() + kFormName, paperName,
                        std::min<size_t>(std::strlen(paperName), kNameBytes));
        }
        pls.insert(pls.end(), mode.begin(), mode.end());
    }
    static_assert(kFixedFieldBytes == 38);

    sheet.printerSettings = std::move(pls);
    sheet.hasPrinterSettings = true;
    PutU16(sheet.setup.data(), uint16_t(paper));
    // Paper, scale and orientation are valid from now on. The orientation stays the sheet's own
    // (it lives in the print options), so only the "not valid" bits of the kept word go.
    if (GetU16(sheet.setup.data() + 10) & 0x04) {
        PutU16(sheet.setup.data() + 2, 100);
        PutU16(sheet.setup.data() + 10, GetU16(sheet.setup.data() + 10) & ~0x44);
        PutU16(sheet.setup.data() + 32, 1);
    }
    return 0;
}

int SetPaperSizeEngine(int index, int sheet, int paperLength, int paperWidth, const char *paperName,
                       const char *printerName)
{
    return GuardEntry([&] {
        return SetPaperSizeEngineUnguarded(index, sheet, paperLength, paperWidth, paperName, printerName);
    });
}
