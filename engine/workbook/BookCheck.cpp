#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EntryGuard.h"
#include "engine/workbook/RecordNumbers.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

struct BookCheck {
    int fault = kBookSound;
    std::string why; // UTF-8
    // The book opens all the same: the fault cuts one of its sheets (or the globals behind the
    // sheets) short, and the rest reads.
    bool opens = false;
};

BookCheck Fault(int fault, std::string why)
{
    return BookCheck{fault, std::move(why)};
}

// How the records from `at` end: at the EOF that closes their substream (the BOF there opens it;
// a chart's BOF to EOF inside it is passed over), cut short by the stream's end, or at a record
// longer than any record, where every reader stops.
struct RecordWalk {
    enum End { Whole, Cut, TooLong } end = Whole;
    size_t at = 0;     // where the walk stopped
    size_t length = 0; // the length claimed there (TooLong)
};

RecordWalk WalkToEof(const std::vector<uint8_t> &stream, size_t at)
{
    int depth = 0;
    while (at + 4 <= stream.size()) {
        const uint16_t opcode = GetU16(stream.data() + at), length = GetU16(stream.data() + at + 2);
        if (length > kMaxRecordBody)
            return {RecordWalk::TooLong, at, length};
        if (at + 4 + length > stream.size())
            return {RecordWalk::Cut, at, length};
        at += 4 + size_t(length);
        if (opcode == op::kBof)
            ++depth;
        else if (opcode == op::kEof && --depth <= 0)
            return {RecordWalk::Whole, at, 0};
    }
    return {RecordWalk::Cut, at, 0};
}

// The fault of a walk that did not reach its EOF, `where` naming the part of the stream.
BookCheck WalkFault(const RecordWalk &walk, const std::string &where)
{
    if (walk.end == RecordWalk::Cut)
        return Fault(kBookStreamCutShort, "truncated: the workbook stream ends inside " + where);
    return Fault(kBookRecordTooLong, "damaged workbook stream: a record at byte " + std::to_string(walk.at) +
                                         " of " + where + " claims " + std::to_string(walk.length) +
                                         " bytes, more than any record holds");
}

std::vector<uint8_t> FileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

BookCheck CheckBookFile(const std::string &path)
{
    CompoundFile file;
    switch (const CfbStatus status = file.Open(path, false)) {
    case CfbStatus::Ok:
        break;
    case CfbStatus::NotCompoundFile:
        return Fault(kBookNotCompoundFile, "not a BIFF5/8 workbook: the file is no compound file");
    case CfbStatus::Corrupt:
        if (CfbEndsEarly(FileBytes(path)))
            return Fault(kBookCutShort,
                         "truncated: the file ends before the sectors its compound file's tables hold");
        return Fault(kBookDamaged, "damaged compound file: its tables cannot be followed");
    default:
        return Fault(kBookCannotOpen, std::string("cannot be opened: ") + CfbStatusText(status));
    }

    // "Workbook" first, as a book holding both streams is read through it.
    std::unique_ptr<CompoundStream> stream;
    CfbStatus opened = CfbStatus::NotFound;
    for (const char *name : {kWorkbookStreamName, kBookStreamName})
        if ((opened = file.Root()->OpenStream(name, stream)) != CfbStatus::NotFound)
            break;
    if (opened == CfbStatus::NotFound)
        return Fault(kBookNoWorkbookStream,
                     "not a BIFF5/8 workbook: the compound file holds no \"Book\" or \"Workbook\" stream");
    if (opened != CfbStatus::Ok) {
        if (opened == CfbStatus::Corrupt && CfbEndsEarly(FileBytes(path)))
            return Fault(kBookCutShort,
                         "truncated: the file ends before the sectors its workbook stream takes");
        return Fault(kBookDamaged, "damaged compound file: the workbook stream's sectors cannot be followed");
    }
    std::vector<uint8_t> records(size_t(stream->Size()));
    if (!records.empty() && stream->Read(records.data(), uint32_t(records.size())) != records.size())
        return Fault(kBookDamaged, "damaged compound file: the workbook stream cannot be read");
    stream.reset();
    const RecordWalk globals = WalkToEof(records, 0);

    CompoundBookFile book;
    if (Failed(book.OpenRead(path)))
        return globals.end == RecordWalk::Whole ? Fault(kBookNoSheets, "the workbook stream names no sheet")
                                                : WalkFault(globals, "its globals");
    if (book.encrypted) {
        static_cast<void>(book.Close()); // the book was only read
        return Fault(kBookEncrypted, "encrypted: a password protects it, so its records cannot be read");
    }
    BookCheck check;
    for (const SheetDirEntry &sheet : book.sheetDirectory)
        if (const RecordWalk walk = WalkToEof(records, sheet.offset); walk.end != RecordWalk::Whole) {
            check = WalkFault(walk, "sheet \"" + text::fromCp932(sheet.name, true) + "\"");
            break;
        }
    if (check.fault == kBookSound && globals.end != RecordWalk::Whole)
        check = WalkFault(globals, "its globals");
    check.opens = true;
    static_cast<void>(book.Close());
    return check;
}

} // namespace

int CheckBookFileEngine(const char *path, int32_t *opens, char *why, int size)
{
    if (why && size > 0)
        why[0] = '\0';
    if (opens)
        *opens = 0;
    if (!path)
        return kBookCannotOpen;
    return GuardEntry(
        [&] {
            const BookCheck check = CheckBookFile(path);
            if (opens)
                *opens = check.opens ? 1 : 0;
            if (why && size > 0) {
                // Cut before a character that does not fit whole (UTF-8 continuation bytes).
                size_t n = std::min(check.why.size(), size_t(size - 1));
                while (n > 0 && n < check.why.size() && (uint8_t(check.why[n]) & 0xC0) == 0x80)
                    --n;
                std::memcpy(why, check.why.data(), n);
                why[n] = '\0';
            }
            return check.fault;
        },
        int(kBookCannotOpen));
}
