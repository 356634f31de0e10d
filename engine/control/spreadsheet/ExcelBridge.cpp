/*
 * Carries spreadsheet-output requests as fixed-size byte records between an add-in object and the
 * control running the output. On the add-in side, XlsFromVBA forwards each call to a thread-local
 * ExcelBridgeClient. The client packs a record, frames it with its length, pokes it over a DDE
 * conversation, then requests the reply. On the host side, the channel's transaction callback
 * hands each poke to BridgeRequests::Dispatch, which unframes the record and decodes it by opcode
 * into a HostBridge call, then parks the packed reply until the client's request collects it.
 * HostBridge answers from the ExcelJob given to Begin; after End, every request gets an empty
 * answer.
 */
#include "engine/control/spreadsheet/ExcelBridge.h"

#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/ChildGuard.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/typelib/DispatchObject.h"
#include "engine/view/PageRange.h"
#include "platform/ThreadEnd.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/com/ComPtr.h"
#include "platform/text/text.h"
#include "platform/win/winqt.h"

#include <cstdio>
#include <cstring>

namespace sheltra
{

namespace
{

// Both ends create their string handles and register their format from these same three names.
constexpr char kTopic[] = "AfcTopic";
constexpr char kItem[] = "AfcItem";
constexpr char kFormat[] = "AfcDDE_Data";
// Bytes of the length prefix that precedes every record on the wire.
constexpr std::size_t kFrame = 4;
constexpr int kToolbarBitmap = 249;

// Assembles a little-endian 32-bit integer from the highest byte down: bytes 01 02 00 00 at `at`
// give 0x0201 = 513. The caller must supply four bytes from `at`.
std::int32_t ReadInt(const std::vector<std::uint8_t> &r, std::size_t at)
{
    std::uint32_t v = 0;
    for (int k = 3; k >= 0; --k)
        v = (v << 8) | r[at + k];
    return static_cast<std::int32_t>(v);
}

// Stores the low byte first, the inverse of ReadInt; the four bytes must already exist in r.
void WriteInt(std::vector<std::uint8_t> &r, std::size_t at, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    for (int k = 0; k < 4; ++k)
        r[at + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// Copies the double's bit pattern and stores it low byte first, the inverse of ReadDouble further
// down.
void WriteDouble(std::vector<std::uint8_t> &r, std::size_t at, double value)
{
    std::uint64_t bits;
    std::memcpy(&bits, &value, 8);
    for (int k = 0; k < 8; ++k)
        r[at + k] = static_cast<std::uint8_t>(bits >> (8 * k));
}

// A path as ANSI text; empty when CP932 cannot hold it, since a "?" would name another file.
std::string AnsiPath(const std::string &path)
{
    // Any conversion failure becomes an empty path, but a ThreadEnd is passed on so that thread
    // shutdown still unwinds.
    try {
        return text::toCp932(path);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return {};
    }
}

// Text replies carry a trailing NUL; the client side trims at the first NUL within the reply.
std::vector<std::uint8_t> TextReply(const std::string &text)
{
    std::vector<std::uint8_t> reply(text.begin(), text.end());
    reply.push_back(0);
    return reply;
}

} // namespace

// Sizes include the opcode byte. Five is the opcode plus one integer at offset 1. SetClipBoad's 53
// is 1 + page and picture (8) + column and row (8) + four doubles (32) + the found flag (4).
// PrintPage's 29 is 1 + six integers (24) + the found flag. HeadFoot is 1 + six 513-byte fields +
// the page integer, 3083 bytes.
std::size_t BridgeRecordSize(std::uint8_t opcode)
{
    switch (opcode) {
    case kOpFileName:
        return 261;
    case kOpSheetName:
    case kOpFileCnt:
    case kOpPageCnt:
    case kOpFileType:
    case kOpError:
    case kOpSaveType:
        return 5;
    case kOpSaveName:
    case kOpAbort:
    case kOpIdoling:
    case kOpPrinterName:
        return 1;
    case kOpSetClipBoad:
        return 53;
    case kOpPrintPage:
        return 29;
    case kOpHeadFoot:
        return 1 + 6 * kHeadFootField + 4;
    // An opcode outside the list, such as 7, gets 0, so BridgeDispatch ignores its record.
    default:
        return 0;
    }
}

// ---- channel -------------------------------------------------------------------------------

BridgeChannel::~BridgeChannel()
{
    // Releases the DDE instance and any reply still parked.
    Stop();
}

std::string BridgeChannel::ServiceName(HANDLE_PTR window)
{
    // Eight hex digits of the window's low 32 bits: window 0x1A2B gives "XlsDDE00001A2B", so host
    // and client derive the same name from the same window.
    char name[32];
    std::snprintf(name, sizeof name, "XlsDDE%08X", static_cast<unsigned>(window));
    return name;
}

bool BridgeChannel::Start(HANDLE_PTR window, bool server)
{
    // A restart first drops the previous instance, conversation and parked reply.
    Stop();
    window_ = window;
    server_ = server;
    // Every DDE transaction of this instance is routed to OnTransaction; only its type and data
    // are used.
    instance_ = dde::Initialize([this](dde::Transaction type, unsigned, dde::Conversation, dde::StringHandle,
                                       dde::StringHandle,
                                       dde::DataHandle data) { return OnTransaction(type, data); });
    if (!instance_)
        return false;
    service_ = dde::CreateStringHandle(instance_, ServiceName(window));
    topic_ = dde::CreateStringHandle(instance_, kTopic);
    item_ = dde::CreateStringHandle(instance_, kItem);
    // The format is registered by name, so both ends obtain the same format number.
    format_ = dde::RegisterClipboardFormat(kFormat);
    bool ok = true;
    // A server advertises the service and waits; a client opens one conversation to the service's
    // topic.
    if (server)
        ok = dde::NameService(instance_, service_, true);
    else
        ok = (conversation_ = dde::Connect(instance_, service_, topic_)) != 0;
    // On failure everything created so far is released, leaving Running() false.
    if (!ok)
        Stop();
    return ok;
}

void BridgeChannel::Stop()
{
    // A stopped channel has no instance, so a second Stop does nothing.
    if (!instance_)
        return;
    if (conversation_)
        dde::Disconnect(conversation_);
    if (server_)
        dde::NameService(instance_, service_, false);
    // A reply poked but never requested is still held here and must be freed.
    if (waitingReply_)
        dde::FreeDataHandle(waitingReply_);
    dde::Uninitialize(instance_); // frees the string handles with the instance
    instance_ = 0;
    conversation_ = 0;
    // Zeroing lets a later Start or Stop run without touching released handles.
    waitingReply_ = 0;
    service_ = topic_ = item_ = 0;
}

std::uintptr_t BridgeChannel::OnTransaction(dde::Transaction type, dde::DataHandle data)
{
    switch (type) {
    case dde::XTYP_CONNECT:
        // Only a server accepts connections.
        return server_ ? 1 : 0;
    case dde::XTYP_POKE:
        // A newer poke replaces a reply nobody requested, so at most one reply is parked at a
        // time.
        if (waitingReply_)
            dde::FreeDataHandle(waitingReply_);
        waitingReply_ = Dispatch(data);
        return dde::DDE_FACK;
    case dde::XTYP_REQUEST: {
        // The parked reply is handed back to DDE and forgotten here, so neither Stop nor the next
        // poke frees it; a request with nothing parked returns 0.
        const dde::DataHandle reply = waitingReply_;
        waitingReply_ = 0;
        return reply;
    }
    default:
        return 0;
    }
}

dde::DataHandle BridgeChannel::Dispatch(dde::DataHandle request)
{
    // The base channel answers nothing; BridgeRequests overrides this to decode records.
    dde::FreeDataHandle(request);
    return 0;
}

std::optional<std::vector<std::uint8_t>> BridgeChannel::Unframe(const std::vector<std::uint8_t> &data)
{
    // The length is taken as unsigned, so a negative prefix fails the bound check, and subtracting
    // after the size test cannot wrap. Example: 7 bytes with prefix 3 give bytes 4 to 6; bytes
    // past the length are dropped.
    if (data.size() < kFrame)
        return std::nullopt;
    const auto length = static_cast<std::uint32_t>(ReadInt(data, 0));
    if (length > data.size() - kFrame)
        return std::nullopt;
    return std::vector<std::uint8_t>(data.begin() + kFrame, data.begin() + kFrame + length);
}

dde::DataHandle BridgeChannel::MakeReply(const std::vector<std::uint8_t> &record) const
{
    // Frames the record the same way Send does: a 4-byte little-endian length, then the bytes.
    std::vector<std::uint8_t> framed(kFrame + record.size());
    WriteInt(framed, 0, static_cast<std::int32_t>(record.size()));
    std::memcpy(framed.data() + kFrame, record.data(), record.size());
    return dde::CreateDataHandle(instance_, framed.data(), framed.size(), item_, format_);
}

std::optional<std::vector<std::uint8_t>> BridgeChannel::Send(const std::vector<std::uint8_t> &record)
{
    // Only a client with an open conversation can send.
    if (!instance_ || !conversation_)
        return std::nullopt;
    std::vector<std::uint8_t> framed(kFrame + record.size());
    WriteInt(framed, 0, static_cast<std::int32_t>(record.size()));
    std::memcpy(framed.data() + kFrame, record.data(), record.size());
    // The poke makes the server run the request and park its reply; the request transaction that
    // follows fetches it.
    dde::ClientTransaction(framed.data(), framed.size(), conversation_, item_, format_, dde::XTYP_POKE, 1000);
    const dde::DataHandle reply =
        dde::ClientTransaction(nullptr, 0, conversation_, item_, format_, dde::XTYP_REQUEST, 1000);
    // No reply covers requests the host answers with nothing, such as FileCnt, as well as a failed
    // transaction.
    if (!reply)
        return std::nullopt;
    auto bytes = Unframe(dde::GetData(reply));
    // The reply bytes are copied out before the data handle is freed.
    dde::FreeDataHandle(reply);
    return bytes;
}

// ---- dispatcher ----------------------------------------------------------------------------

dde::DataHandle BridgeRequests::Dispatch(dde::DataHandle request)
{
    // The request handle is freed right after its bytes are copied, whatever the outcome.
    const auto record = Unframe(dde::GetData(request));
    dde::FreeDataHandle(request);
    if (!record)
        return 0;
    const auto reply = BridgeDispatch(*record);
    // A request without an answer gives 0, which OnTransaction parks as nothing.
    return reply ? MakeReply(*reply) : 0;
}

std::optional<std::vector<std::uint8_t>>
BridgeRequests::BridgeDispatch(const std::vector<std::uint8_t> &record)
{
    if (record.empty())
        return std::nullopt;
    const std::uint8_t opcode = record[0];
    const std::size_t size = BridgeRecordSize(opcode);
    // A record of another size than its opcode's would be read past its end or misread.
    if (size == 0 || record.size() != size)
        return std::nullopt;
    // The reply reuses the request's layout, with output fields written into a copy. A reply is
    // therefore always the request's size, which the client checks.
    std::vector<std::uint8_t> r = record;
    switch (opcode) {
    case kOpFileName:
        return TextReply(FileName(ReadInt(r, 1)));
    case kOpSheetName:
        return TextReply(SheetName(ReadInt(r, 1)));
    case kOpSaveName:
        return TextReply(SaveName());
    case kOpPrinterName:
        return TextReply(PrinterName());
    case kOpSetClipBoad: {
        LONG column = 0, row = 0;
        double xOff = 0, yOff = 0, width = 0, height = 0;
        // Reads page at 1 and picture at 5; writes column at 9, row at 13, the four doubles at 17,
        // 25, 33 and 41, and the found flag at 49.
        const LONG found = SetClipBoad(ReadInt(r, 1), ReadInt(r, 5), column, row, xOff, yOff, width, height);
        WriteInt(r, 9, column);
        WriteInt(r, 13, row);
        WriteDouble(r, 17, xOff);
        WriteDouble(r, 25, yOff);
        WriteDouble(r, 33, width);
        WriteDouble(r, 41, height);
        WriteInt(r, 49, found);
        return r;
    }
    case kOpPrintPage: {
        // running is both input and output at offset 5; the other outputs go to 9, 13, 17 and 21,
        // and the found flag to 25.
        LONG running = ReadInt(r, 5), startNo = 0, from = 0, to = 0, copies = 0;
        const LONG found = PrintPage(ReadInt(r, 1), running, startNo, from, to, copies);
        WriteInt(r, 5, running);
        WriteInt(r, 9, startNo);
        WriteInt(r, 13, from);
        WriteInt(r, 17, to);
        WriteInt(r, 21, copies);
        WriteInt(r, 25, found);
        return r;
    }
    // These requests return nothing, so the client's Send gets no reply.
    case kOpAbort:
        Abort();
        return std::nullopt;
    case kOpIdoling:
        Idoling();
        return std::nullopt;
    case kOpFileCnt:
        FileCnt(ReadInt(r, 1));
        return std::nullopt;
    case kOpPageCnt:
        PageCnt(ReadInt(r, 1));
        return std::nullopt;
    case kOpError:
        Error(ReadInt(r, 1));
        return std::nullopt;
    case kOpFileType:
        WriteInt(r, 1, FileType());
        return r;
    case kOpSaveType:
        WriteInt(r, 1, SaveType());
        return r;
    case kOpHeadFoot: {
        // Fields start zeroed. Each is NUL-terminated at its last byte before being copied into
        // the record at 1 + f*513, which leaves the page integer at the end untouched.
        char fields[6][kHeadFootField] = {};
        HeadFoot(fields, ReadInt(r, 1 + 6 * kHeadFootField));
        for (int f = 0; f < 6; ++f) {
            fields[f][kHeadFootField - 1] = 0;
            std::memcpy(r.data() + 1 + f * kHeadFootField, fields[f], kHeadFootField);
        }
        return r;
    }
    default:
        return std::nullopt;
    }
}

// ---- header and footer texts ---------------------------------------------------------------

namespace
{

void KeepField(const std::string &text, char *field)
{
    // cp932Prefix gives how many bytes of whole characters fit in 512, leaving room for the NUL.
    const std::size_t kept = text::cp932Prefix(text, kHeadFootField - 1);
    std::memcpy(field, text.data(), kept);
    field[kept] = 0;
}

// What follows the first `code` up to the next section code or the end; none without the code.
std::optional<std::string> Section(const std::string &text, char code)
{
    // Searches for the two-byte mark as a C string; only its first occurrence counts.
    const char mark[] = {'&', code, 0};
    const std::size_t at = text.find(mark);
    if (at == std::string::npos)
        return std::nullopt;
    // Steps a whole character at a time, so no byte inside a double-byte character is taken as a
    // mark. Only an uppercase L, C or R after & ends a section. Example: in "&Lab&Rcd", 'L' gives
    // "ab", 'R' gives "cd" and 'C' gives none.
    std::size_t end = at + 2;
    while (end < text.size() && !(text[end] == '&' && end + 1 < text.size() &&
                                  (text[end + 1] == 'L' || text[end + 1] == 'C' || text[end + 1] == 'R')))
        end += text::cp932CharLength(text, end);
    return text.substr(at + 2, end - at - 2);
}

} // namespace

void ConvertHeadFoot(const std::string &text, long totalPages, char *left, char *center, char *right)
{
    // "&" is never the second byte of a CP932 character, so the code after it starts a character.
    std::string rewritten;
    // Example: "&LPage &N&R&F" with 12 pages becomes "&LPage 12&R(FileName)"; other &-codes are
    // copied unchanged for Section to split.
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '&' && i + 1 < text.size()) {
            const char code = text[i + 1];
            if (code == 'N' || code == 'n') {
                rewritten += std::to_string(totalPages);
                i += 2;
                continue;
            }
            if (code == 'F' || code == 'f') {
                rewritten += "(FileName)";
                i += 2;
                continue;
            }
        }
        // Copying whole characters keeps lead and trail bytes together and keeps i on character
        // starts.
        const std::size_t length = text::cp932CharLength(text, i);
        rewritten.append(text, i, length);
        i += length;
    }
    // Fields start empty, so a missing section leaves its field empty.
    left[0] = center[0] = right[0] = 0;
    const auto l = Section(rewritten, 'L'), c = Section(rewritten, 'C'), r = Section(rewritten, 'R');
    if (l)
        KeepField(*l, left);
    if (c)
        KeepField(*c, center);
    if (r)
        KeepField(*r, right);
    // Only a text with no section code at all goes to the center: "Draft" ends up as the center
    // field.
    if (!l && !c && !r && !rewritten.empty())
        KeepField(rewritten, center);
}

// ---- the host's answers --------------------------------------------------------------------

void HostBridge::Begin(const ExcelJob *job)
{
    // Per-output state starts fresh: the stop and failure flags, the reported error, and the
    // counter PageCnt advances.
    job_ = job;
    stop_ = false;
    failed_ = false;
    bridgeResult_ = 0;
    printed_ = 0;
}

void HostBridge::End()
{
    // Clears the picture flag before the job goes away; requests after End get empty answers.
    ReleasePicture();
    job_ = nullptr;
}

bool HostBridge::ValidPage(LONG page) const
{
    // Pages are zero-based: with 3 pages, 0 to 2 are valid.
    return job_ && page >= 0 && static_cast<std::size_t>(page) < job_->pageCount;
}

bool HostBridge::Progress(LONG type, LONG count, LONG total)
{
    if (job_ && job_->control) {
        LONG stop = 0;
        job_->control->OnProgress(type, count, total, &stop);
        // Stop is sticky: once the control asks, it stays set until the next Begin.
        if (stop)
            stop_ = true;
    }
    return stop_;
}

std::string HostBridge::FileName(LONG page)
{
    // Each answer first handles this thread's pending window messages.
    win::PumpMessages();
    // After a stop request no more books are named, and the add-in receives an empty name.
    if (!ValidPage(page) || stop_)
        return {};
    // A path that CP932 cannot hold also comes out empty.
    return AnsiPath(job_->pages[page].Path());
}

std::string HostBridge::SheetName(LONG page)
{
    win::PumpMessages();
    return ValidPage(page) ? job_->pages[page].sheetName : std::string();
}

std::string HostBridge::SaveName()
{
    win::PumpMessages();
    return job_ ? AnsiPath(job_->saveCopy) : std::string();
}

void HostBridge::ReleasePicture()
{
    holdsPicture_ = false;
}

PagePictureAnswer HostBridge::PlacePicture(LONG page, LONG picture, LONG &column, LONG &row, double &xOff,
                                           double &yOff, double &width, double &height)
{
    // Any earlier picture is given up before the next one is looked up.
    ReleasePicture();
    if (!ValidPage(page) || !job_->view)
        return PagePictureAnswer::None;
    PagePicture found;
    // On failure the picture count decides. An index below the count names a picture that exists
    // but could not be read; otherwise the list has ended. A negative count means None.
    if (FAILED(job_->view->GetPagePicture(page, picture, found))) {
        const int count = job_->view->PagePictureCount(page);
        return count >= 0 && picture < count ? PagePictureAnswer::Unloadable : PagePictureAnswer::None;
    }
    const win::ClipPicture clip{found.jpeg ? win::ClipFormat::Jpeg : win::ClipFormat::Png,
                                std::move(found.bytes), found.width, found.height};
    CopyPictureToClipboard(&clip);
    holdsPicture_ = true;
    // Converts the view's units to points at 2540 per inch and 72 points per inch: 2540 gives
    // 72.0, and 1000 gives about 28.35.
    const auto points = [](LONG himetric) { return himetric * 72.0 / 2540.0; };
    // Column and row become one-based: column 0 is reported as 1.
    column = found.column + 1;
    row = found.row + 1;
    xOff = points(found.x);
    yOff = points(found.y);
    width = points(found.width);
    height = points(found.height);
    return PagePictureAnswer::Found;
}

LONG HostBridge::SetClipBoad(LONG page, LONG picture, LONG &column, LONG &row, double &xOff, double &yOff,
                             double &width, double &height)
{
    win::PumpMessages();
    // The add-in only learns found or not found: None and Unloadable both give 0.
    return PlacePicture(page, picture, column, row, xOff, yOff, width, height) == PagePictureAnswer::Found
               ? 1
               : 0;
}

std::string HostBridge::PrinterName()
{
    win::PumpMessages();
    if (!job_ || !job_->view)
        return {};
    // The printer name is written into a 256-byte buffer whose last byte is then forced to NUL.
    char name[256] = {};
    job_->view->Interface()->GetPrinterName(name);
    name[255] = 0;
    return name;
}

// The numbers of a page's text past its sheet's last page name no page: a text of every page
// counts 9999.
std::pair<long, long> ExcelJob::PrintedNumbers(std::size_t page) const
{
    // Numbers continue from the previous page's last number; page 0 starts at 1.
    const long first = page > 0 ? pages[page - 1].lastPage + 1 : 1;
    long last = pages[page].lastPage;
    // A non-negative sheet page count caps the range. Example: previous last 3, this page's last
    // 9999, sheetPages 2 gives {4, 5}.
    if (page < sheetPages.size() && sheetPages[page] >= 0)
        last = std::min(last, first - 1 + sheetPages[page]);
    return {first, last};
}

// Finds the first number at or after running that belongs to this page and lies in the print
// range, then maps it to the page's own number. Example: previous page last 3, this page last 8, a
// print range containing 5 but not 4, running 4. The walk stops at 5 and q is 2. If the page's own
// range contains 2, 3 and so on, its second number is 3, so from = to = 3 and startNo = 5 - 3 + 1
// = 3.
LONG HostBridge::PrintPage(LONG page, LONG &running, LONG &startNo, LONG &from, LONG &to, LONG &copies)
{
    win::PumpMessages();
    if (!ValidPage(page))
        return 0;
    copies = job_->printCopies;
    const view::PageRange printRange(job_->printRange);
    const long cumulative = job_->pages[page].lastPage;
    const long before = page > 0 ? job_->pages[page - 1].lastPage : 0;
    // The walk ends at the sheet's last page and goes on from the numbers of the next page.
    const long lastLaidOut = job_->PrintedNumbers(static_cast<std::size_t>(page)).second;
    bool found = false;
    while (running <= job_->totalPages) {
        // A number beyond this page's last belongs to a later page, so there is nothing here.
        if (cumulative < running)
            break;
        // Past the sheet's laid-out pages, running jumps to the next page's first number so the
        // next call starts there.
        if (lastLaidOut < running) {
            running = cumulative + 1;
            break;
        }
        if (printRange.Contains(running)) {
            found = true;
            break;
        }
        ++running;
    }
    if (!found)
        return 0;
    // q is running's position within this page: running 5 after 3 earlier numbers gives 2.
    const long q = running - before;
    // The q-th page number the page's own range names. The walk ends at the range's last
    // number, so a range that names fewer pages ends it instead of running on.
    view::PageRange own(job_->pages[page].pageText);
    long highest = 0, first = 0, last = 0;
    // The highest number the range names bounds the search that follows.
    while (own.Next(first, last))
        highest = std::max(highest, last);
    long seen = 0, n = 0;
    for (long k = 1; k <= highest; ++k)
        if (own.Contains(k) && ++seen == q) {
            n = k;
            break;
        }
    // A range naming fewer than q pages gives no page.
    if (n == 0)
        return 0;
    from = to = n;
    // startNo is the running number that the page's own number 1 would carry.
    startNo = running - n + 1;
    return 1;
}

void HostBridge::Abort()
{
    win::PumpMessages();
    // Marks the output as failed; the host reads this through Failed().
    failed_ = true;
}

void HostBridge::Idoling()
{
    win::PumpMessages();
}

void HostBridge::FileCnt(LONG count)
{
    win::PumpMessages();
    // Kind 2 reports the book count against the number of pages.
    if (job_)
        Progress(2, count, static_cast<LONG>(job_->pageCount));
}

void HostBridge::PageCnt(LONG)
{
    win::PumpMessages();
    // The argument is ignored: kind 1 counts this side's own calls against toPrint.
    if (job_)
        Progress(1, ++printed_, job_->toPrint);
}

LONG HostBridge::SaveType()
{
    win::PumpMessages();
    return job_ ? job_->excelFileType : 0;
}

LONG HostBridge::FileType()
{
    win::PumpMessages();
    return job_ ? job_->fileType : 0;
}

void HostBridge::Error(LONG number)
{
    win::PumpMessages();
    // The latest error replaces any earlier one until ClearBridgeResult or Begin.
    bridgeResult_ = number;
}

// The page's book is read by a reader of its own, so a book the control's facade holds open
// stays as it is.
void HostBridge::HeadFoot(char (*fields)[kHeadFootField], LONG page)
{
    win::PumpMessages();
    // Fields start empty, so an invalid page or an unreadable book yields empty texts.
    for (int f = 0; f < 6; ++f)
        fields[f][0] = 0;
    if (!ValidPage(page))
        return;
    auto reader = ComPtr<XlsObject>::Adopt(XlsObject::CreateOwnerless());
    char header[kHeadFootField] = {}, footer[kHeadFootField] = {};
    // Zero results mean success here. Header and footer are read only when the book opened and the
    // sheet was found and selected.
    if (reader->ReadBookAt(job_->pages[page].Path()) == 0) {
        std::string sheet = job_->pages[page].sheetName;
        LONG index = 0;
        if (reader->GetSheetNo(sheet.data(), &index) == 0 && reader->SheetNo(index) == 0)
            reader->GetHeadFoot(header, footer);
        // The book is closed only when it was opened.
        reader->CloseBook(0);
    }
    // The reader is released before conversion.
    reader.Reset();
    // Terminates both buffers in case the reader filled them to the last byte.
    header[kHeadFootField - 1] = footer[kHeadFootField - 1] = 0;
    ConvertHeadFoot(header, job_->totalPages, fields[0], fields[1], fields[2]);
    ConvertHeadFoot(footer, job_->totalPages, fields[3], fields[4], fields[5]);
}

// ---- clipboard and hook --------------------------------------------------------------------

void CopyPictureToClipboard(const win::ClipPicture *picture)
{
    // The clipboard is emptied even for a null or empty picture, so a previous picture is never
    // left behind.
    win::EmptyClipboard();
    if (picture && !picture->bytes.empty())
        win::SetClipboardPicture(*picture);
}

namespace
{
// One flag per process, atomic so that reads and writes from different threads don't race.
std::atomic<bool> hookInstalled{false};
}

std::intptr_t CallWndProc(int, std::uintptr_t, std::intptr_t)
{
    // No window of another program can be watched here; the hook sees and changes nothing.
    return 0;
}

void SetHook(bool install)
{
    hookInstalled = install;
}

bool HookInstalled()
{
    return hookInstalled;
}

// ---- the add-in's side -----------------------------------------------------------------------

namespace
{

std::vector<std::uint8_t> Record(std::uint8_t opcode)
{
    // A zero-filled record of the opcode's full size, with the opcode in byte 0.
    std::vector<std::uint8_t> r(BridgeRecordSize(opcode), 0);
    r[0] = opcode;
    return r;
}

double ReadDouble(const std::vector<std::uint8_t> &r, std::size_t at)
{
    // Mirror of WriteDouble: takes the bytes low first and copies the bit pattern into a double.
    std::uint64_t bits = 0;
    for (int k = 7; k >= 0; --k)
        bits = (bits << 8) | r[at + k];
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

// Packs each request, sends it to the host and reads the reply; a missing reply gives the
// request's empty answer.
class ExcelBridgeClient final : public BridgeRequests
{
  public:
    std::string FileName(LONG page) override { return Text(kOpFileName, page); }
    std::string SheetName(LONG page) override { return Text(kOpSheetName, page); }
    std::string SaveName() override { return Text(kOpSaveName, 0); }
    std::string PrinterName() override { return Text(kOpPrinterName, 0); }
    LONG SetClipBoad(LONG page, LONG picture, LONG &column, LONG &row, double &xOff, double &yOff,
                     double &width, double &height) override
    {
        auto r = Record(kOpSetClipBoad);
        WriteInt(r, 1, page);
        WriteInt(r, 5, picture);
        const auto reply = Send(r);
        // A reply of another size than the request isn't this request's answer; the outputs are
        // left untouched and 0 is returned.
        if (!reply || reply->size() != r.size())
            return 0;
        column = ReadInt(*reply, 9);
        row = ReadInt(*reply, 13);
        xOff = ReadDouble(*reply, 17);
        yOff = ReadDouble(*reply, 25);
        width = ReadDouble(*reply, 33);
        height = ReadDouble(*reply, 41);
        return ReadInt(*reply, 49);
    }
    LONG PrintPage(LONG page, LONG &running, LONG &startNo, LONG &from, LONG &to, LONG &copies) override
    {
        auto r = Record(kOpPrintPage);
        WriteInt(r, 1, page);
        WriteInt(r, 5, running);
        const auto reply = Send(r);
        if (!reply || reply->size() != r.size())
            return 0;
        running = ReadInt(*reply, 5);
        startNo = ReadInt(*reply, 9);
        from = ReadInt(*reply, 13);
        to = ReadInt(*reply, 17);
        copies = ReadInt(*reply, 21);
        return ReadInt(*reply, 25);
    }
    void Abort() override { Send(Record(kOpAbort)); }
    void Idoling() override { Send(Record(kOpIdoling)); }
    void FileCnt(LONG count) override { Post(kOpFileCnt, count); }
    void PageCnt(LONG count) override { Post(kOpPageCnt, count); }
    void Error(LONG number) override { Post(kOpError, number); }
    LONG SaveType() override { return Number(kOpSaveType); }
    LONG FileType() override { return Number(kOpFileType); }
    void HeadFoot(char (*fields)[kHeadFootField], LONG page) override
    {
        auto r = Record(kOpHeadFoot);
        WriteInt(r, 1 + 6 * kHeadFootField, page);
        const auto reply = Send(r);
        // Each field is emptied first. With a reply of the right size it takes its 513 bytes,
        // NUL-terminated at the last one.
        for (int f = 0; f < 6; ++f) {
            fields[f][0] = 0;
            if (reply && reply->size() == r.size()) {
                std::memcpy(fields[f], reply->data() + 1 + f * kHeadFootField, kHeadFootField);
                fields[f][kHeadFootField - 1] = 0;
            }
        }
    }

  private:
    std::string Text(std::uint8_t opcode, LONG page)
    {
        auto r = Record(opcode);
        // SaveName and PrinterName records are a single byte, so no page is written for them.
        if (r.size() >= 5)
            WriteInt(r, 1, page);
        const auto reply = Send(r);
        if (!reply || reply->empty())
            return {};
        // strnlen stops at the reply's end even if no NUL arrived.
        return std::string(reinterpret_cast<const char *>(reply->data()),
                           strnlen(reinterpret_cast<const char *>(reply->data()), reply->size()));
    }
    // The host answers these with nothing, so the result of Send is dropped.
    void Post(std::uint8_t opcode, LONG value)
    {
        auto r = Record(opcode);
        WriteInt(r, 1, value);
        Send(r);
    }
    LONG Number(std::uint8_t opcode)
    {
        const auto reply = Send(Record(opcode));
        // A 5-byte reply carries the number at offset 1; anything else gives 0.
        return reply && reply->size() == 5 ? ReadInt(*reply, 1) : 0;
    }
};

// The add-in's side of the thread that made its object: the requests of an output go to the
// control whose window its channel names, from that thread.
ExcelBridgeClient &Client()
{
    // One client, and so one DDE instance, per thread. It lives until the thread ends, when its
    // destructor stops the channel.
    thread_local ExcelBridgeClient client;
    return client;
}

BSTR Bstr(const std::string &ansi)
{
    return BstrFromAnsi(ansi.c_str());
}

class XlsFromVBA : public DispatchObject<IXlsFromVBA, IXlsFromVBATable>
{
  public:
    HRESULT put_Handle(HANDLE_PTR newVal) override
    {
        // A nonzero window connects this thread's client to that window's service, dropping any
        // earlier connection; zero disconnects.
        if (newVal)
            Client().Start(newVal, false);
        else
            Client().Stop();
        return S_OK;
    }
    HRESULT get_FileName(LONG cnt1, BSTR *pVal) override { return Out(pVal, Client().FileName(cnt1)); }
    HRESULT get_SheetName(LONG cnt1, BSTR *pVal) override { return Out(pVal, Client().SheetName(cnt1)); }
    HRESULT get_SaveName(BSTR *pVal) override { return Out(pVal, Client().SaveName()); }
    HRESULT get_SetClipBoad(LONG cnt1, LONG cnt2, LONG *x, LONG *y, double *xOff, double *yOff, double *w,
                            double *h, VARIANT_BOOL *pVal) override
    {
        LONG column = 0, row = 0;
        double dx = 0, dy = 0, width = 0, height = 0;
        const LONG found = Client().SetClipBoad(cnt1, cnt2, column, row, dx, dy, width, height);
        // Outputs are written only when a picture was found; pVal always tells which case it was.
        if (found) {
            Store(x, column);
            Store(y, row);
            Store(xOff, dx);
            Store(yOff, dy);
            Store(w, width);
            Store(h, height);
        }
        Store(pVal, static_cast<VARIANT_BOOL>(found ? VARIANT_TRUE : VARIANT_FALSE));
        return S_OK;
    }
    HRESULT Abort() override { return Client().Abort(), S_OK; }
    HRESULT Idoling() override
    {
        // Handles this thread's messages before asking the host.
        win::PumpMessages();
        Client().Idoling();
        return S_OK;
    }
    HRESULT get_PrinterName(BSTR *pVal) override { return Out(pVal, Client().PrinterName()); }
    HRESULT get_PrintPage(LONG cnt1, LONG *cnt2, LONG *StartNo, LONG *From, LONG *To, LONG *Copies,
                          VARIANT_BOOL *pVal) override
    {
        // running starts from the caller's value, or 0 when cnt2 is null, and is written back only
        // when a page was found.
        LONG running = cnt2 ? *cnt2 : 0, start = 0, from = 0, to = 0, copies = 0;
        const LONG found = Client().PrintPage(cnt1, running, start, from, to, copies);
        if (found) {
            Store(cnt2, running);
            Store(StartNo, start);
            Store(From, from);
            Store(To, to);
            Store(Copies, copies);
        }
        Store(pVal, static_cast<VARIANT_BOOL>(found ? VARIANT_TRUE : VARIANT_FALSE));
        return S_OK;
    }
    HRESULT put_FileCnt(LONG newVal) override { return Client().FileCnt(newVal), S_OK; }
    HRESULT put_PageCnt(LONG newVal) override { return Client().PageCnt(newVal), S_OK; }
    HRESULT SetHook(VARIANT_BOOL newVal) override { return sheltra::SetHook(newVal != 0), S_OK; }
    HRESULT get_FileType(ENUM_FILETYPE *pVal) override
    {
        return Store(pVal, static_cast<ENUM_FILETYPE>(Client().FileType())), S_OK;
    }
    HRESULT get_SaveType(ENUM_FILETYPE *pVal) override
    {
        return Store(pVal, static_cast<ENUM_FILETYPE>(Client().SaveType())), S_OK;
    }
    HRESULT put_Error(ENUM_ERRORTYPE newVal) override
    {
        return Client().Error(static_cast<LONG>(newVal)), S_OK;
    }
    HRESULT GetToolbarImage() override
    {
        sheltra::GetToolbarImage();
        return S_OK;
    }
    HRESULT HeadFoot(BSTR *lpLeftHeader, BSTR *lpCenterHeader, BSTR *lpRightHeader, BSTR *lpLeftFooter,
                     BSTR *lpCenterFooter, BSTR *lpRightFooter, LONG lCount) override
    {
        char fields[6][kHeadFootField] = {};
        Client().HeadFoot(fields, lCount);
        BSTR *targets[6] = {lpLeftHeader, lpCenterHeader, lpRightHeader,
                            lpLeftFooter, lpCenterFooter, lpRightFooter};
        for (int f = 0; f < 6; ++f)
            if (targets[f]) {
                // The targets are in-out: a previous string is freed before a new one is stored.
                SysFreeString(*targets[f]);
                *targets[f] = Bstr(fields[f]);
            }
        return S_OK;
    }

  private:
    template <typename T> static void Store(T *target, T value)
    {
        if (target)
            *target = value;
    }
    static HRESULT Out(BSTR *target, const std::string &text)
    {
        if (!target)
            return E_POINTER;
        *target = Bstr(text);
        return S_OK;
    }
};

} // namespace

HRESULT CreateXlsFromVBA(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    // The caller gets the new object through QueryInterface with iid.
    return ComPtr<XlsFromVBA>::Adopt(new ChildGuard<Ownerless<XlsFromVBA>, IXlsFromVBA>)
        ->QueryInterface(iid, object);
}

void GetToolbarImage()
{
    const auto bitmap = LoadResourceCopy(EngineResources(), kToolbarBitmap, "BITMAP");
    if (!bitmap)
        return; // this engine carries no toolbar bitmap: the clipboard is left as it is
    // The bitmap goes on the clipboard with width and height 0.
    const win::ClipPicture picture{win::ClipFormat::Bitmap, *bitmap, 0, 0};
    CopyPictureToClipboard(&picture);
}

} // namespace sheltra
