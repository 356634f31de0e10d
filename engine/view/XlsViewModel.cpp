// The view's page model over an output: the picture file, the sheets read back page by page,
// and what the viewer and the host ask of it (paper, sheet and printer names).
#include "engine/view/PageRange.h"
#include "engine/view/XlsView.h"
#include "platform/text/text.h"
#include "platform/win/win.h"

#include <cstdio>
#include <cstring>
#include <utility>

namespace view
{

XlsView::XlsView() = default;

XlsView::XlsView(std::unique_ptr<BookReader> book) : book_(std::move(book))
{
    ownPrinters_ = NewPrintLayerAccess();
    printers = ownPrinters_.get();
    AskDefaultPrinter();
}

// Without a printer the view lays out against the display; that is a state, not a fault. A print
// service that did not answer leaves no printer either, but only until it is asked again.
void XlsView::AskDefaultPrinter()
{
    printerName = print::DefaultPrinter();
    hasPrinterSettings = !printerName.empty() && print::CurrentSettings(printerName, printerSettings);
    printerUnanswered = hasPrinterSettings ? std::string() : print::WhyUnanswered();
    if (!hasPrinterSettings)
        printerName.clear();
}

bool XlsView::HasPrinter()
{
    if (hasPrinterSettings || printerUnanswered.empty())
        return hasPrinterSettings;
    AskDefaultPrinter();
    if (hasPrinterSettings && sheetCount > 0)
        LayoutForPrinter(true);
    return hasPrinterSettings;
}

XlsView::XlsView(std::unique_ptr<BookReader> book, PrinterAccess &device, std::string printerName,
                 const print::PrinterSettings &settings)
    : book_(std::move(book))
{
    printers = &device;
    this->printerName = std::move(printerName);
    printerSettings = settings;
    hasPrinterSettings = true;
}

XlsView::~XlsView()
{
    CleanUp();
}

void XlsView::OpenPictureFile()
{
    ClosePictureFile();
    pictureWriteFailed_ = false;
    pictureFileName = win::MakeTempName("SHR");
    // The stream is there even when its file cannot be made, so the canvas always has one to
    // refuse; a failed open shows as a failed output.
    pictureFile.reset(CreateScratchFile(pictureFileName.c_str()));
    if (!ScratchFileIsOpen(pictureFile.get()))
        pictureWriteFailed_ = true;
}

// A picture file made before this process was forked is its parent's: the child goes on in a copy
// (CreateScratchFile) and leaves the file to the parent.
void XlsView::ClosePictureFile()
{
    DeleteScratchFile(pictureFile.release(), pictureFileName.c_str());
    pictureFileName.clear();
}

void XlsView::CleanUp()
{
    ClosePictureFile();
    sheets.clear();
    sheetCount = 0;
    currentSheet = nullptr;
    fontSheet_ = nullptr;
    pageList.Clear();
    currentPage = totalPages = pageIndexInSheet = 0;
}

int XlsView::AppendRecord(const void *data, int size)
{
    if (!ScratchFileIsOpen(pictureFile.get())) {
        pictureWriteFailed_ = true;
        return -1;
    }
    const int position = ScratchFileLength(pictureFile.get());
    if (SeekScratchFile(pictureFile.get(), position, 0) != 0 ||
        (size > 0 && WriteScratchFile(pictureFile.get(), data, size) != 0)) {
        pictureWriteFailed_ = true;
        return -1;
    }
    return position;
}

bool XlsView::ReadRecord(int position, void *data, int size)
{
    int got = 0;
    if (size == 0)
        return true;
    if (position < 0 || size < 0 || SeekScratchFile(pictureFile.get(), position, 0) != 0 ||
        ReadScratchFile(pictureFile.get(), data, size, &got) != 0 || got != size) {
        drawingFailed_ = true;
        return false;
    }
    return true;
}

int XlsView::PrepareOutput(int n)
{
    if (n == -1) {
        OpenPictureFile();
        canvasItemCount = 0;
        pageIndexInSheet = 0;
        totalPages = 0;
        sheets.clear();
        sheetCount = 0;
        currentSheet = nullptr;
        fontSheet_ = nullptr;
        return 0;
    }
    auto sheet = std::make_unique<ViewSheet>();
    currentSheet = sheet.get();
    if (std::size_t(sheetCount) < sheets.size())
        sheets[std::size_t(sheetCount)] = std::move(sheet);
    else
        sheets.push_back(std::move(sheet));
    return ++sheetCount;
}

void XlsView::DropLastSheet()
{
    if (sheetCount == 0)
        return;
    std::unique_ptr<ViewSheet> &last = sheets[std::size_t(--sheetCount)];
    if (currentSheet == last.get())
        currentSheet = sheetCount > 0 ? sheets[std::size_t(sheetCount - 1)].get() : nullptr;
    // A sheet made later at the same address is another sheet for these caches.
    if (fontSheet_ == last.get())
        fontSheet_ = nullptr;
    if (streamSheet_ == last.get())
        streamSheet_ = nullptr;
    last = std::make_unique<ViewSheet>();
}

void XlsView::ClearSheets()
{
    sheetCount = 0;
}

void XlsView::AddViewSheet(const std::string &path, const std::string &sheetName, int index,
                           const std::string &pageRange)
{
    if (book_ == nullptr)
        return;
    if (index == -1 || index == 0) {
        if (book_->ReadBook(path) != 0)
            return;
        renderer.bookFormat = book_->GetVersion();
        bookPalette_ = book_->GetPalette();
        renderer.SetBookPalette(bookPalette_);
    }
    const int number = index == -1 ? book_->GetSheetNo(sheetName) : index;
    if (number != -1) {
        if (std::size_t(sheetCount) >= sheets.size())
            sheets.push_back(std::make_unique<ViewSheet>());
        currentSheet = sheets[std::size_t(sheetCount)].get();
        currentSheet->name = sheetName;
        ImportSheet(number, pageRange.empty() ? std::string(kAllPages) : pageRange);
        ++sheetCount;
    }
    if (index == -1)
        book_->CloseBook();
}

void XlsView::FinishSheets()
{
    if (book_ != nullptr)
        book_->CloseBook();
    LayoutForPrinter();
    needsPreparing = true;
}

std::string XlsView::PaperDescription() const
{
    if (currentSheet == nullptr)
        return {};
    std::string text = " ";
    const ViewSheet &sheet = *currentSheet;
    if (sheet.paperCode == 256) {
        char size[64];
        std::snprintf(size, sizeof size, "User %d.%d \x81\x7e %d.%d mm", sheet.paperWidth / 10,
                      sheet.paperWidth % 10, sheet.paperLength / 10, sheet.paperLength % 10);
        text += size;
    } else {
        std::string name = "\x82\x60\x82\x53"; // Ａ４
        for (std::size_t i = 0; i < paperCodes.size() && i < paperNames.size(); ++i)
            if (paperCodes[i] == sheet.paperCode) {
                name = text::toCp932(paperNames[i], true);
                break;
            }
        text += name;
    }
    text += sheet.portrait != 0 ? " : \x8f\x63" : " : \x89\xa1"; // 縦, 横
    return text;
}

std::string XlsView::CurrentSheetName() const
{
    return currentSheet != nullptr ? currentSheet->name : std::string();
}

void XlsView::GetPrinterName(char *buffer) const
{
    if (buffer == nullptr)
        return;
    const std::string name = text::toCp932(printerName, true);
    const std::size_t length = text::cp932Prefix(name, 255);
    std::memcpy(buffer, name.data(), length);
    buffer[length] = 0;
}

void XlsView::SelectPage(int page)
{
    if (page < 1 || page > totalPages)
        return;
    currentPage = page;
    const PageRef ref = *pageList.At(page - 1);
    if (ref.sheet < 0 || ref.sheet >= int(sheets.size()))
        return;
    currentSheet = sheets[std::size_t(ref.sheet)].get();
    pageIndexInSheet = ref.page;
    needsPreparing = true;
}

} // namespace view
