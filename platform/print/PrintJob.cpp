// Print jobs on CUPS. StartDocument asks the scheduler for the job (Create-Job), so a queue
// that refuses jobs says so before any page is drawn, as a spooler refuses StartDoc; the pages
// go to a PDF in the engine's private folder, under a name its start-up clean-up deletes should
// the process die before the document is sent, and EndDocument sends it as the job's one
// document and deletes it. QPrinter's CUPS path is not used: it reports no refused job.
#include "platform/print/PrintJob.h"
#include "platform/print/PaperTable.h"
#include "platform/print/Queues.h"
#include "platform/print/ServiceCall.h"
#include "platform/win/win.h"

#include <cups/cups.h>
#include <cups/pwg.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

namespace print
{

namespace
{

// The dialog's choices live in a profile of the user's, where the program, the report engine
// (a library of its own, with its own copy of this layer) and their later runs all find them.
constexpr const char *ChoiceProfile = "PrintDialog.ini";
constexpr const char *LastSection = "LastChoice";
constexpr const char *QueueSection = "DevMode"; // a queue's choice, as the bytes of a DEVMODEW

std::string Hex(const std::vector<std::uint8_t> &bytes)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (const std::uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 0xF];
    }
    return text;
}

std::vector<std::uint8_t> Bytes(const std::string &hex)
{
    const auto digit = [](char c) {
        return c >= '0' && c <= '9'   ? c - '0'
               : c >= 'A' && c <= 'F' ? c - 'A' + 10
               : c >= 'a' && c <= 'f' ? c - 'a' + 10
                                      : -1;
    };
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
        const int high = digit(hex[i]), low = digit(hex[i + 1]);
        if (high < 0 || low < 0)
            return {};
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

// `what` went wrong, with the scheduler's own words for why (in the user's language where the
// print service has it), or the words for a service that fell silent under the call.
JobResult CupsFailure(const detail::ServiceCall &call, const std::string &what)
{
    if (!call.Answered())
        return JobResult::Failed(call.Failure(), what + ": " + call.Why());
    std::string message = what;
    if (!call.StatusWords().empty())
        message += ": " + call.StatusWords();
    return JobResult::Failed(int(call.Status()), message);
}

// The folder the pages are kept in, as the user is told of it.
std::string FolderOf(const std::string &path)
{
    return "一時ファイルのフォルダ「" + std::filesystem::path(path).parent_path().string() + "」";
}

std::string OnQueue(const std::string &printer)
{
    return "プリンタ「" + printer + "」";
}

// See the top of PrintJob.h. One write of a short line to a file opened for appending, so the
// lines of processes printing at once never interleave.
void NoteJobNumber(int id, const std::string &printer)
{
    const char *log = std::getenv("KESMAR_PRINT_JOB_LOG");
    if (!log || !*log)
        return;
    const int fd = ::open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    const std::string line = std::to_string(id) + " " + printer + "\n";
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

// The paper of the settings in 0.1 mm, portrait: the size the settings carry, else the size of
// their paper number, else A4.
void PaperOf(const PrinterSettings &s, int &width, int &length)
{
    width = s.paperWidth;
    length = s.paperLength;
    if (width <= 0 || length <= 0) {
        const StandardPaper &standard = StandardPaperAt(s.paperSize);
        width = standard.width;
        length = standard.length;
    }
    if (width <= 0 || length <= 0) {
        width = 2100;
        length = 2970;
    }
}

class Options
{
  public:
    ~Options() { cupsFreeOptions(count_, options_); }
    void Add(const char *name, const std::string &value)
    {
        count_ = cupsAddOption(name, value.c_str(), count_, &options_);
    }
    int Count() const { return count_; }
    cups_option_t *Data() const { return options_; }

  private:
    int count_ = 0;
    cups_option_t *options_ = nullptr;
};

// A step asked nothing of a service that does not answer: why, naming the service.
JobResult Unanswered(const detail::ServiceCall &call)
{
    return JobResult::Failed(call.Failure(), call.Why());
}

// The job options of the settings' fields; a field the settings leave out leaves the queue's
// default in place.
void AddJobOptions(const detail::QueueMedia *media, const PrinterSettings &s, Options &options)
{
    const auto has = [&](std::uint32_t field) { return (s.fields & field) != 0; };
    if (has(kFieldPaperSize) || has(kFieldPaperWidth) || has(kFieldPaperLength)) {
        int width = 0, length = 0;
        PaperOf(s, width, length);
        const int w = std::min(width, length) * 10, l = std::max(width, length) * 10;
        std::string media_name;
        // The queue's own name for the size first: a PPD queue knows "A4", not every PWG name.
        detail::Medium medium;
        if (media && detail::MediumForSize(*media, w, l, medium))
            media_name = medium.name;
        if (media_name.empty())
            if (const pwg_media_t *pwg = pwgMediaForSize(w, l))
                media_name = pwg->pwg;
        if (media_name.empty()) {
            char custom[64];
            std::snprintf(custom, sizeof custom, "Custom.%gx%gmm", w / 100.0, l / 100.0);
            media_name = custom;
        }
        options.Add("media", media_name);
    }
    if (has(kFieldOrientation))
        options.Add("orientation-requested", s.orientation == 2 ? "4" : "3");
    if (has(kFieldCopies))
        options.Add("copies", std::to_string(std::max<int>(s.copies, 1)));
    if (has(kFieldDuplex))
        options.Add("sides", s.duplex == 2   ? "two-sided-long-edge"
                             : s.duplex == 3 ? "two-sided-short-edge"
                                             : "one-sided");
    if (has(kFieldColor))
        options.Add("print-color-mode", s.color == 2 ? "color" : "monochrome");
    // Quality 0 is a queue's that names no resolution: it prints at its own.
    if (has(kFieldPrintQuality) && s.printQuality != 0) {
        // A resolution of two figures (1200 across, 600 down) is asked for as both.
        const int down = has(kFieldYResolution) && s.yResolution > 0 ? s.yResolution : s.printQuality;
        if (s.printQuality > 0)
            options.Add("printer-resolution", std::to_string(s.printQuality) +
                                                  (down != s.printQuality ? "x" + std::to_string(down) : "") +
                                                  "dpi");
        else
            options.Add("print-quality", s.printQuality == -4 ? "5" : s.printQuality == -3 ? "4" : "3");
    }
    if (has(kFieldCollate)) {
        options.Add("collate", s.collate ? "true" : "false");
        options.Add("multiple-document-handling", s.collate ? "separate-documents-collated-copies"
                                                            : "separate-documents-uncollated-copies");
    }
    // A cups-pdf queue names its PDF after the title it reads back from the converted document
    // unless told to take the job's, and that reading garbles it (a short title comes out with
    // the end of another line of the document after it). Other queues do not know the option.
    options.Add("TitlePref", "1");
}

class CupsJob final : public PrintJob
{
  public:
    CupsJob(std::string printer, std::shared_ptr<detail::Queue> queue, int dpiX, int dpiY)
        : printer_(std::move(printer)), queue_(std::move(queue)), dpiX_(dpiX), dpiY_(dpiY)
    {
    }
    ~CupsJob() override { Abort(); }

    JobResult StartDocument(const std::string &name, const PrinterSettings &settings) override
    {
        if (state_ != State::Idle)
            return JobResult::Failed(EINVAL, "the document is already started");
        settings_ = EffectiveJobSettings(printer_, settings);
        pdfPath_ = win::MakeTempName("SHR");
        if (pdfPath_.empty()) {
            std::string why;
            const std::string folder = win::PrivateTempFolder(&why);
            return JobResult::Failed(
                EACCES, "印刷するページを置く一時ファイルを作れません: " +
                            (folder.empty() ? "一時ファイルのフォルダを使えません: " + why : folder));
        }
        const int fd = ::open(pdfPath_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOFOLLOW);
        pdfFile_ = fd < 0 ? nullptr : ::fdopen(fd, "wb");
        if (!pdfFile_) {
            const int error = errno;
            if (fd >= 0)
                ::close(fd);
            RemoveDocument();
            return JobResult::Failed(error, "印刷するページを置く一時ファイルを作れません: " + pdfPath_ +
                                                ": " + std::strerror(error));
        }
        if (JobResult refused = CreateJob(name); !refused) {
            RemoveDocument();
            return refused;
        }
        NoteJobNumber(jobId_, printer_);
        // Every write is checked: a full folder must stop the print here, not send the scheduler
        // a document cut short (or none at all) for it to blame.
        pdf_ = std::make_unique<gdi::PdfDocument>(
            [this](const unsigned char *data, std::size_t size) { return WritePages(data, size); }, dpiX_,
            dpiY_);
        PlacePages();
        state_ = State::Document;
        return JobResult::Done();
    }

    JobResult StartPage() override
    {
        if (state_ != State::Document)
            return JobResult::Failed(EINVAL, "no document to start a page in");
        page_ = &pdf_->StartPage(pageWidth_, pageHeight_, printable_);
        state_ = State::Page;
        return JobResult::Done();
    }

    gdi::Canvas &Page() override { return *page_; }

    JobResult EndPage() override
    {
        if (state_ != State::Page)
            return JobResult::Failed(EINVAL, "no page to end");
        state_ = State::Document;
        return JobResult::Done();
    }

    JobResult EndDocument() override
    {
        if (state_ != State::Document)
            return JobResult::Failed(EINVAL,
                                     state_ == State::Page ? "a page is still open" : "no document to end");
        bool written = pdf_->Finish();
        pdf_.reset();
        page_ = nullptr;
        written = ClosePages() && written;
        JobResult result =
            written       ? Sent()
            : writeError_ ? JobResult::Failed(writeError_, FolderOf(pdfPath_) +
                                                               "に印刷するページを書き出せませんでした: " +
                                                               std::strerror(writeError_))
                          : JobResult::Failed(EIO, "印刷するページを書き出せませんでした");
        if (!result)
            CancelJob();
        RemoveDocument();
        state_ = State::Ended;
        return result;
    }

    void Abort() override
    {
        if (state_ == State::Document || state_ == State::Page) {
            page_ = nullptr;
            pdf_.reset();
            ClosePages();
            CancelJob();
            state_ = State::Ended;
        }
        RemoveDocument();
    }

    int JobId() const override { return jobId_; }

  private:
    enum class State { Idle, Document, Page, Ended };

    JobResult CreateJob(const std::string &name)
    {
        const std::string refused = OnQueue(printer_) + "が印刷を受け付けません";
        detail::ServiceCall call;
        const detail::QueueMedia *media = detail::MediaOf(call, *queue_);
        if (!call.Answered())
            return CupsFailure(call, refused);
        Options options;
        AddJobOptions(media, settings_, options);
        const std::string uri = detail::QueueUri(queue_->name);
        ipp_t *response = call.Request(
            [&] {
                ipp_t *request = detail::QueueRequest(IPP_OP_CREATE_JOB, uri);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "job-name", nullptr, name.c_str());
                for (const ipp_tag_t group : {IPP_TAG_OPERATION, IPP_TAG_JOB, IPP_TAG_SUBSCRIPTION})
                    cupsEncodeOptions2(request, options.Count(), options.Data(), group);
                return request;
            },
            detail::QueueResource(queue_->name));
        ipp_attribute_t *id = response ? ippFindAttribute(response, "job-id", IPP_TAG_INTEGER) : nullptr;
        if (id && ippGetInteger(id, 0) > 0 && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
            jobId_ = ippGetInteger(id, 0);
            ippDelete(response);
            return JobResult::Done();
        }
        ippDelete(response);
        JobResult failed = CupsFailure(call, refused);
        // The scheduler says only that the queue takes no jobs; why is what its administrator
        // said when turning them away.
        if (failed.status == IPP_STATUS_ERROR_NOT_ACCEPTING_JOBS)
            if (const std::string why = QueueStateMessage(printer_); !why.empty())
                failed.message = refused + ": " + why;
        return failed;
    }

    void CancelJob()
    {
        const std::string uri = detail::QueueUri(queue_->name);
        detail::ServiceCall call;
        ippDelete(call.Request(
            [&] {
                ipp_t *request = detail::QueueRequest(IPP_OP_CANCEL_JOB, uri);
                ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
                return request;
            },
            "/jobs/"));
    }

    // Every page of the document: the settings' paper as it lies, and on it the area the queue
    // prints for that paper and orientation, in pixels as the view lays them out.
    void PlacePages()
    {
        int width = 0, length = 0;
        PaperOf(settings_, width, length);
        const bool landscape = settings_.orientation == 2;
        pageWidth_ = (landscape ? length : width) * dpiX_ / 254;
        pageHeight_ = (landscape ? width : length) * dpiY_ / 254;
        PaperMargins margins;
        UnprintableMargins(printer_, settings_, margins);
        const auto pixels = [](int hundredths, int perInch) { return (hundredths * perInch + 1270) / 2540; };
        printable_ = {pixels(margins.left, dpiX_), pixels(margins.top, dpiY_),
                      pageWidth_ - pixels(margins.right, dpiX_), pageHeight_ - pixels(margins.bottom, dpiY_)};
    }

    // The document sent; held, and the user told why, where the queue is stopped.
    JobResult Sent()
    {
        JobResult sent = Send();
        if (sent)
            if (std::string held = HeldJobNotice(printer_); !held.empty())
                return JobResult::Held(std::move(held));
        return sent;
    }

    // One question however long the document: it goes on while the document moves (Deadlines.h), so a
    // service that stops reading ends the sending within the question's time.
    JobResult Send()
    {
        const int document = ::open(pdfPath_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
        struct stat file {
        };
        if (document < 0 || ::fstat(document, &file) != 0) {
            if (document >= 0)
                ::close(document);
            return JobResult::Failed(EIO, "印刷するページを読み戻せませんでした");
        }
        const std::string unsent = OnQueue(printer_) + "へ印刷するページを送れませんでした";
        const std::string untaken = OnQueue(printer_) + "が印刷するページを受け取りません";
        const std::string uri = detail::QueueUri(queue_->name);
        detail::ServiceCall call;
        ipp_t *response = call.Request(
            [&] {
                ipp_t *request = detail::QueueRequest(IPP_OP_SEND_DOCUMENT, uri);
                ippAddInteger(request, IPP_TAG_OPERATION, IPP_TAG_INTEGER, "job-id", jobId_);
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "document-name", nullptr,
                             "document.pdf");
                ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_MIMETYPE, "document-format", nullptr,
                             CUPS_FORMAT_PDF);
                ippAddBoolean(request, IPP_TAG_OPERATION, "last-document", 1);
                return request;
            },
            detail::QueueResource(queue_->name), document, file.st_size);
        ::close(document);
        const ipp_status_t status = response ? ippGetStatusCode(response) : call.Status();
        ippDelete(response);
        if (!call.Answered())
            return CupsFailure(call, call.DocumentSent() || call.FailedHere() ? unsent : untaken);
        if (!call.DocumentSent())
            return CupsFailure(call, untaken);
        if (status > IPP_STATUS_OK_EVENTS_COMPLETE)
            return CupsFailure(call, OnQueue(printer_) + "が印刷するページを受け付けません");
        return JobResult::Done();
    }

    // Buffered: the drawing hands over many small pieces.
    bool WritePages(const unsigned char *data, std::size_t size)
    {
        errno = 0;
        if (writeError_ == 0 && std::fwrite(data, 1, size, pdfFile_) != size)
            writeError_ = errno != 0 ? errno : EIO;
        return writeError_ == 0;
    }

    // False when the file does not hold every page written (a buffered or delayed write failed).
    bool ClosePages()
    {
        if (!pdfFile_)
            return writeError_ == 0;
        errno = 0;
        if (std::fflush(pdfFile_) != 0 && writeError_ == 0)
            writeError_ = errno != 0 ? errno : EIO;
        if (std::fclose(pdfFile_) != 0 && writeError_ == 0)
            writeError_ = errno != 0 ? errno : EIO;
        pdfFile_ = nullptr;
        return writeError_ == 0;
    }

    void RemoveDocument()
    {
        ClosePages();
        if (pdfPath_.empty())
            return;
        std::error_code ignored;
        std::filesystem::remove(pdfPath_, ignored);
        pdfPath_.clear();
    }

    std::string printer_;
    std::shared_ptr<detail::Queue> queue_;
    int dpiX_, dpiY_;
    PrinterSettings settings_;
    State state_ = State::Idle;
    std::string pdfPath_;
    std::FILE *pdfFile_ = nullptr;
    int writeError_ = 0; // errno of the first write of the pages that failed
    std::unique_ptr<gdi::PdfDocument> pdf_;
    gdi::Canvas *page_ = nullptr;
    int pageWidth_ = 0, pageHeight_ = 0;
    gdi::Rect printable_;
    int jobId_ = 0;
};

class CupsBackend final : public JobBackend
{
  public:
    std::unique_ptr<PrintJob> Open(const std::string &printer, int dpiX, int dpiY, JobResult &result) override
    {
        detail::ServiceCall call;
        std::shared_ptr<detail::Queue> queue = printer.empty() ? nullptr : detail::FindQueue(call, printer);
        if (!queue) {
            // Where there is no print service, no queue is there either.
            result = call.Absent()      ? JobResult::Failed(call.Failure(),
                                                            OnQueue(printer) + "が見つかりません: " + call.Why())
                     : !call.Answered() ? Unanswered(call)
                                        : JobResult::Failed(int(IPP_STATUS_ERROR_NOT_FOUND),
                                                            OnQueue(printer) + "が見つかりません");
            return nullptr;
        }
        result = JobResult::Done();
        return std::make_unique<CupsJob>(printer, std::move(queue), dpiX > 0 ? dpiX : 300,
                                         dpiY > 0 ? dpiY : 300);
    }
};

} // namespace

std::unique_ptr<JobBackend> NewCupsJobBackend()
{
    return std::make_unique<CupsBackend>();
}

void RememberDialogChoice(const std::string &printer, const PrinterSettings &settings)
{
    PrinterSettings kept = settings;
    kept.deviceName = printer;
    win::WriteProfileString(ChoiceProfile, QueueSection, printer, Hex(ToDevModeW(kept)));
    win::WriteProfileString(ChoiceProfile, LastSection, "Printer", printer);
}

bool DialogChoice(const std::string &printer, PrinterSettings &settings)
{
    const std::vector<std::uint8_t> bytes =
        Bytes(win::GetProfileString(ChoiceProfile, QueueSection, printer, ""));
    PrinterSettings kept;
    if (bytes.empty() || !FromDevMode(bytes.data(), bytes.size(), true, kept))
        return false;
    settings = kept;
    return true;
}

std::string LastDialogPrinter()
{
    return win::GetProfileString(ChoiceProfile, LastSection, "Printer", "");
}

PrinterSettings EffectiveJobSettings(const std::string &printer, const PrinterSettings &settings)
{
    PrinterSettings result = settings;
    PrinterSettings chosen;
    if (!DialogChoice(printer, chosen))
        return result;
    const auto take = [&](std::uint32_t field, auto member) {
        if ((result.fields & field) == 0 && (chosen.fields & field) != 0) {
            result.*member = chosen.*member;
            result.fields |= field;
        }
    };
    take(kFieldOrientation, &PrinterSettings::orientation);
    take(kFieldPaperSize, &PrinterSettings::paperSize);
    take(kFieldPaperLength, &PrinterSettings::paperLength);
    take(kFieldPaperWidth, &PrinterSettings::paperWidth);
    take(kFieldCopies, &PrinterSettings::copies);
    take(kFieldPrintQuality, &PrinterSettings::printQuality);
    take(kFieldColor, &PrinterSettings::color);
    take(kFieldDuplex, &PrinterSettings::duplex);
    take(kFieldCollate, &PrinterSettings::collate);
    return result;
}

} // namespace print
