// Small shared vocabulary of the workbook engine: limits, little-endian access to record
// bodies, the record numbers, and the sheet directory entry of a read workbook.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/workbook/RecordNumbers.h"
#include "platform/bytes/LittleEndian.h"

namespace wb
{

// Record bodies and file tables are read and written with the platform's little-endian fields,
// named as the engine's own (wb::GetU16 ...).
using namespace le;

constexpr int kBookSlots = 32;           // books open at once in one process
constexpr int kMaxRecordBody = 8224;     // longest record body any reader accepts
constexpr int kBookRecordBuffer = 10240; // the book's buffer for assembling bodies
constexpr int kMaxSheets = 255;
constexpr int kMaxTextBoxes = 1024; // text-box variable flags per sheet
constexpr int kMaxSheetNameChars = 32;
constexpr int kTemplateCopySheets = 30000; // sheet counts above this mean "no default records"
constexpr int kExternSheetCopySize = 1538; // count u16 + 256 six-byte entries

// One BOUNDSHEET of a workbook's globals as the pre-scan found it, in file order.
struct SheetDirEntry {
    uint32_t offset = 0;  // stream offset of the sheet's BOF
    uint16_t options = 0; // visibility in the low bits, sheet type in the high byte
    std::string name;     // CP932 bytes
    // The name as the record stores it (BIFF8: count, flags, characters; BIFF5: count,
    // bytes), so that a name the code page cannot hold is written back unchanged.
    std::vector<uint8_t> rawName;
};

} // namespace wb
