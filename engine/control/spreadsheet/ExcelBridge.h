// The bridge between the spreadsheet application and the control that started an output: the
// fourteen requests (which page books, which sheet names, where to save, which picture goes where,
// which pages print with which headers), their fixed-size records, the channel that carries
// them, the control's answers (`HostBridge`), and the client side that the add-in's object
// `XlsFromVBA` uses.
//
// The engine's own road calls the host's answers directly; the add-in road sends records over
// platform/dde, in this process only. A channel's service is named after the host control's
// window, and a request reaches the control whose window that is.
#pragma once

#include "engine/control/object/ViewService.h"
#include "platform/dde/dde.h"
#include "platform/win/clipboard.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sheltra
{

// The record layouts: byte 0 the opcode, 32-bit little-endian integers, 64-bit doubles, packed.
enum BridgeOpcode : std::uint8_t {
    kOpFileName = 1,
    kOpSheetName = 2,
    kOpSaveName = 3,
    kOpSetClipBoad = 4,
    kOpAbort = 5,
    kOpIdoling = 6,
    kOpPrinterName = 8,
    kOpPrintPage = 9,
    kOpFileCnt = 10,
    kOpPageCnt = 11,
    kOpFileType = 12,
    kOpError = 13,
    kOpSaveType = 14,
    kOpHeadFoot = 15,
};
// The size of an opcode's request record; 0 for an opcode no request has.
std::size_t BridgeRecordSize(std::uint8_t opcode);
inline constexpr std::size_t kHeadFootField = 513;

// The transport: a DDE instance with the service "XlsDDE%08X" of the host window, topic
// "AfcTopic", item "AfcItem" and the format "AfcDDE_Data". Each record travels framed: its
// 32-bit length, then its bytes.
class BridgeChannel
{
  public:
    BridgeChannel() = default;
    virtual ~BridgeChannel();
    BridgeChannel(const BridgeChannel &) = delete;
    BridgeChannel &operator=(const BridgeChannel &) = delete;

    // A server registers the service; a client connects to it. False when that failed.
    bool Start(HANDLE_PTR window, bool server);
    void Stop();
    bool Running() const { return instance_ != 0; }
    static std::string ServiceName(HANDLE_PTR window);

    // Client: pokes one request record and fetches the reply; none when there is no reply.
    std::optional<std::vector<std::uint8_t>> Send(const std::vector<std::uint8_t> &record);

    // The answer to one request data object (freed here): a reply data object or 0.
    virtual dde::DataHandle Dispatch(dde::DataHandle request);

  protected:
    // Framed bytes of a data object, the frame taken off; none when the frame is not whole.
    static std::optional<std::vector<std::uint8_t>> Unframe(const std::vector<std::uint8_t> &data);
    dde::DataHandle MakeReply(const std::vector<std::uint8_t> &record) const;

  private:
    std::uintptr_t OnTransaction(dde::Transaction type, dde::DataHandle data);

    dde::Instance instance_ = 0;
    dde::StringHandle service_ = 0, topic_ = 0, item_ = 0;
    dde::Conversation conversation_ = 0;
    unsigned format_ = 0;
    bool server_ = false;
    HANDLE_PTR window_ = 0;
    dde::DataHandle waitingReply_ = 0;
};

// The fourteen requests and the dispatcher that decodes a record into one of them.
class BridgeRequests : public BridgeChannel
{
  public:
    dde::DataHandle Dispatch(dde::DataHandle request) override;
    // The reply record to one request record; none for an ignored record (an unknown opcode,
    // or a record of another size than its opcode's) and for requests without reply.
    std::optional<std::vector<std::uint8_t>> BridgeDispatch(const std::vector<std::uint8_t> &record);

    virtual std::string FileName(LONG page) = 0; // ANSI texts
    virtual std::string SheetName(LONG page) = 0;
    virtual std::string SaveName() = 0;
    virtual LONG SetClipBoad(LONG page, LONG picture, LONG &column, LONG &row, double &xOff, double &yOff,
                             double &width, double &height) = 0;
    virtual std::string PrinterName() = 0;
    virtual LONG PrintPage(LONG page, LONG &running, LONG &startNo, LONG &from, LONG &to, LONG &copies) = 0;
    virtual void Abort() = 0;
    virtual void Idoling() = 0;
    virtual void FileCnt(LONG count) = 0;
    virtual void PageCnt(LONG count) = 0;
    virtual LONG SaveType() = 0;
    virtual LONG FileType() = 0;
    virtual void Error(LONG number) = 0;
    // Six fields of 513 bytes: left, center, right header; left, center, right footer.
    virtual void HeadFoot(char (*fields)[kHeadFootField], LONG page) = 0;
};

// Rewrites "&N"/"&n" (the total page count) and "&F"/"&f" ("(FileName)") and splits the text at
// the section codes "&L", "&C", "&R" into three fields; a text without section codes goes to the
// center. Each field keeps at most 512 bytes, never half a character.
void ConvertHeadFoot(const std::string &text, long totalPages, char *left, char *center, char *right);

// The control's answers, from the output it is running.
// Whether the road found a picture, found none (the page's list has ended), or found one that
// cannot be made (the pictures after it still can be).
enum class PagePictureAnswer { Found, None, Unloadable };

class HostBridge final : public BridgeRequests
{
  public:
    // The output being run (none between outputs: every request then gets its empty answer).
    void Begin(const ExcelJob *job);
    void End();

    bool StopRequested() const { return stop_; }
    void RequestStop() { stop_ = true; }
    bool Failed() const { return failed_; }
    LONG BridgeResult() const { return bridgeResult_; }
    void ClearBridgeResult() { bridgeResult_ = 0; }
    // Reports progress of kind `type`; true when the receiver asked to stop.
    bool Progress(LONG type, LONG count, LONG total);

    // The picture of the road: puts it on the clipboard and answers where it goes. Unloadable
    // tells a picture that exists but could not be read from the end of the page's list.
    PagePictureAnswer PlacePicture(LONG page, LONG picture, LONG &column, LONG &row, double &xOff,
                                   double &yOff, double &width, double &height);
    void ReleasePicture();

    std::string FileName(LONG page) override;
    std::string SheetName(LONG page) override;
    std::string SaveName() override;
    LONG SetClipBoad(LONG page, LONG picture, LONG &column, LONG &row, double &xOff, double &yOff,
                     double &width, double &height) override;
    std::string PrinterName() override;
    LONG PrintPage(LONG page, LONG &running, LONG &startNo, LONG &from, LONG &to, LONG &copies) override;
    void Abort() override;
    void Idoling() override;
    void FileCnt(LONG count) override;
    void PageCnt(LONG count) override;
    LONG SaveType() override;
    LONG FileType() override;
    void Error(LONG number) override;
    void HeadFoot(char (*fields)[kHeadFootField], LONG page) override;

  private:
    bool ValidPage(LONG page) const;

    const ExcelJob *job_ = nullptr;
    bool stop_ = false;
    bool failed_ = false;
    LONG bridgeResult_ = 0;
    long printed_ = 0;
    bool holdsPicture_ = false;
};

// Puts a picture on the process's picture clipboard (emptied first); a null picture leaves it
// empty.
void CopyPictureToClipboard(const win::ClipPicture *picture);
// Puts the engine's toolbar bitmap (resource 249) on the picture clipboard.
void GetToolbarImage();

// The window hook the add-in installs in the application: it sees every message and answers 0.
// `SetHook` records whether it is installed (one per process).
std::intptr_t CallWndProc(int code, std::uintptr_t wParam, std::intptr_t lParam);
void SetHook(bool install);
bool HookInstalled();

// The add-in's object: each member is one request to the host whose window Handle named.
HRESULT CreateXlsFromVBA(REFIID iid, void **object);

} // namespace sheltra
