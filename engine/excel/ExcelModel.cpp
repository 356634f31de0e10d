#include "engine/excel/ExcelModel.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "engine/workbook/api/SheetCopy.h"
#include "engine/workbook/api/Workbook.h"
#include "platform/fs/ReplacementFile.h"
#include "platform/gdi/gdi.h"
#include "platform/text/text.h"
#include "platform/win/SaveJournal.h"

namespace excel
{

namespace
{

// A book being built in the engine's table, abandoned (file and all) unless written.
class EngineBook
{
  public:
    explicit EngineBook(int index) : index_(index) {}
    ~EngineBook()
    {
        if (index_ >= 0)
            AbandonBook(index_);
    }
    EngineBook(const EngineBook &) = delete;
    EngineBook &operator=(const EngineBook &) = delete;
    int Index() const { return index_; }
    bool Write()
    {
        const int rc = WriteBook(index_);
        index_ = -1;
        return rc == 0;
    }

  private:
    int index_;
};

// The width in points of a digit (the widest) of the default font of the stored workbook at
// `path`, in the face this system draws it with; 0 when the workbook cannot be read. Readers
// measure a column in these digits: the Windows faces' metrics would make the columns narrower
// than they are drawn here, and a picture sized to fill its cell would reach over the next.
double DefaultDigitPoints(const std::string &path)
{
    const int b = ReadBookEngine(path.c_str());
    if (b < 0)
        return 0;
    char name[64] = {};
    double height = 0;
    int colour = 0, style = 0, underline = 0;
    const int rc = GetFontEngine(b, 0, name, sizeof name, &height, &colour, &style, &underline);
    FreeBook(b);
    if (rc != 0 || !(height > 0))
        return 0;
    gdi::FontRequest request;
    request.faceName = text::fromCp932(name, true);
    request.emPixels = height * 100; // hundredths of a point, for a measure finer than the pixel
    const std::unique_ptr<gdi::FontMetrics> metrics = gdi::NewFontMetrics();
    double widest = 0;
    for (char digit = '0'; digit <= '9'; ++digit)
        widest = std::max(widest, metrics->TextAdvance(request, std::string_view(&digit, 1)));
    return widest / 100;
}

// Why a book the sheets are copied from cannot be read, in the engine's words for it.
std::string SourceFault(const std::string &source)
{
    char why[512] = {};
    CheckBookFileEngine(source.c_str(), nullptr, why, sizeof why);
    return "ブック「" + source + "」を読めません" + (why[0] ? std::string(": ") + why : std::string());
}

// Builds the book into `path`: BIFF8 with the pasted pictures, or BIFF5 without them. A book its
// sheets or styles come from that cannot be read is named in `why`.
bool BuildBook(const BookModel &book, const std::string &path, bool biff8, std::string &why)
{
    EngineBook built(CreateBookEngine(path.c_str(), 1, biff8 ? 97 : 95));
    const int t = built.Index();
    if (t < 0)
        return false;
    // Styles first, as the application merges them before the first sheet is copied: the copied
    // cells then share the merged standard font instead of adding their own.
    for (const std::string &source : book.mergedStyles)
        if (MergeStylesEngine(t, source.c_str()) != 0) {
            why = SourceFault(source);
            return false;
        }
    // The first merged book's standard font is the book's.
    const double digitPoints =
        biff8 && !book.mergedStyles.empty() ? DefaultDigitPoints(book.mergedStyles.front()) : 0;
    for (size_t i = 0; i < book.sheets.size(); ++i) {
        const SheetModel &s = *book.sheets[i];
        const int sheet = int(i);
        if (i == 0 ? PutSheetNameEngine(t, 0, s.name.c_str()) != 0
                   : AddSheetEngine(t, s.name.c_str()) != sheet)
            return false;
        if (!s.sourcePath.empty() && CopySheetEngine(t, sheet, s.sourcePath.c_str(), s.sourceSheet) != 0) {
            why = SourceFault(s.sourcePath);
            return false;
        }
        if (s.firstPageNumber && *s.firstPageNumber > 0 &&
            SetPageMode2Engine(t, sheet, -2, -2, -2, -2, -2, -2, int(*s.firstPageNumber)) != 0)
            return false;
        for (int mode = 0; mode < 2; ++mode) {
            // The application's texts are UTF-8; the engine keeps CP932.
            const auto text = [&](int k) -> std::string {
                const int n = 3 * mode + k;
                return s.headerFooterSet[size_t(n)] ? text::toCp932(s.headersFooters[size_t(n)], true)
                                                    : std::string();
            };
            const int first = 3 * mode;
            if (!s.headerFooterSet[size_t(first)] && !s.headerFooterSet[size_t(first + 1)] &&
                !s.headerFooterSet[size_t(first + 2)])
                continue;
            auto part = [&](int k) {
                return s.headerFooterSet[size_t(first + k)] ? std::optional<std::string>(text(k))
                                                            : std::nullopt;
            };
            const auto l = part(0), c = part(1), r = part(2);
            if (SetHeaderFooterEngine(t, sheet, l ? l->c_str() : nullptr, c ? c->c_str() : nullptr,
                                      r ? r->c_str() : nullptr, mode) != 0)
                return false;
        }
        if (!biff8)
            continue;
        for (const PastedPicture &p : s.pictures) {
            // A picture moved above or left of its cell's corner stays at the corner.
            const int rc = PutPictureMeasuredEngine(t, sheet, int(p.column - 1), int(p.row - 1),
                                                    std::max(p.left, 0.0), std::max(p.top, 0.0), p.width,
                                                    p.height, digitPoints, p.bytes.data(), p.bytes.size());
            if (rc != 0)
                return false;
        }
    }
    return built.Write();
}

} // namespace

void SheetNameSetFree::operator()(SheetNameSet *set) const
{
    FreeSheetNameSet(set);
}

SheetNameSet *BookModel::Names()
{
    if (!names_) {
        names_.reset(NewSheetNameSet());
        if (!names_)
            throw std::bad_alloc();
        for (const auto &s : sheets)
            AddToSheetNameSet(names_.get(), s->name.c_str());
    }
    return names_.get();
}

void BookModel::Insert(size_t at, std::shared_ptr<SheetModel> sheet)
{
    if (names_)
        AddToSheetNameSet(names_.get(), sheet->name.c_str());
    sheets.insert(sheets.begin() + std::ptrdiff_t(std::min(at, sheets.size())), std::move(sheet));
}

void BookModel::Erase(size_t at)
{
    if (at >= sheets.size())
        return;
    if (names_)
        RemoveFromSheetNameSet(names_.get(), sheets[at]->name.c_str());
    sheets.erase(sheets.begin() + std::ptrdiff_t(at));
}

void BookModel::Rename(SheetModel &sheet, const std::string &name)
{
    if (names_) {
        RemoveFromSheetNameSet(names_.get(), sheet.name.c_str());
        AddToSheetNameSet(names_.get(), name.c_str());
    }
    sheet.name = name;
}

bool BookModel::Holds(const std::string &name) const
{
    return SheetNameSetHolds(const_cast<BookModel *>(this)->Names(), name.c_str()) != 0;
}

std::string BookModel::CopyName(const std::string &name)
{
    char buffer[256] = {};
    if (UniqueSheetNameInSet(Names(), name.c_str(), buffer, sizeof buffer) != 0)
        return name;
    return buffer;
}

std::shared_ptr<BookModel> NewBook()
{
    auto book = std::make_shared<BookModel>();
    for (int i = 1; i <= 3; ++i) {
        auto sheet = std::make_shared<SheetModel>();
        sheet->name = "Sheet" + std::to_string(i);
        book->Insert(book->sheets.size(), sheet);
    }
    return book;
}

std::shared_ptr<BookModel> OpenBook(const std::string &path)
{
    const int b = ReadBookEngine(path.c_str());
    if (b < 0)
        return nullptr;
    auto book = std::make_shared<BookModel>();
    book->path = path;
    for (int i = 0;; ++i) {
        char name[256] = {};
        if (GetSheetNameEngine(b, i, name, sizeof name) < 0)
            break;
        auto sheet = std::make_shared<SheetModel>();
        sheet->name = name;
        sheet->sourcePath = path;
        sheet->sourceSheet = i;
        int32_t shapes = 0;
        if (GetShapeCntEngine(b, i, &shapes) == 0)
            sheet->ownShapes = shapes;
        book->Insert(book->sheets.size(), sheet);
    }
    FreeBook(b);
    if (book->sheets.empty())
        return nullptr;
    return book;
}

HRESULT SaveBook(const BookModel &book, const std::string &path, long format, std::string *why)
{
    if (path.empty() || book.sheets.empty() || (format != kNormalFormat && format != kDualFormat))
        return E_FAIL;
    // Nothing is built for a place no book can take (a pipe, a socket, a device, a folder).
    if (std::string refused = files::nodeInPlaceOf(path); !refused.empty()) {
        if (why)
            *why = std::move(refused);
        return E_FAIL;
    }
    // The books are built under hidden names the file layer makes beside the file the save
    // replaces, and the workbook writer replaces each of them by a new file beside it in turn:
    // every one of them is named in a save journal first, so that the next start removes it after
    // a kill. The whole one takes that file's place, with its mode, by one rename.
    win::JournalEveryNewFile journals; // outlives the new files
    files::ReplacementFile eightFile, fiveFile;
    // The system's reason for the step that failed, where it left one; a book the sheets come
    // from that cannot be read is the reason itself (the system's last word is then another
    // step's).
    int error = 0;
    std::string unreadable;
    const auto step = [&error](auto &&done) {
        errno = 0;
        if (done())
            return true;
        error = errno;
        return false;
    };
    std::string eight;
    bool ok = step([&] { return eightFile.Open(path, files::ReplacementFile::kKeepMode); }) &&
              step([&] { return !(eight = eightFile.Release()).empty(); }) &&
              step([&] { return BuildBook(book, eight, true, unreadable); });
    if (ok && format == kDualFormat)
        ok = step([&] { return fiveFile.Open(path, files::ReplacementFile::kKeepMode); }) &&
             step([&] { return BuildBook(book, fiveFile.TempPath(), false, unreadable); }) &&
             step([&] { return AddBiff5StreamEngine(eight.c_str(), fiveFile.TempPath().c_str()) == 0; });
    fiveFile.Abandon();
    ok = ok && step([&] { return files::replaceWithFile(eight, path); });
    if (!ok) {
        if (why && !unreadable.empty()) {
            *why = unreadable;
        } else if (why) {
            const std::filesystem::path target(path);
            *why = "フォルダ「" +
                   (target.has_parent_path() ? target.parent_path().string() : std::string(".")) +
                   "」にブックを書き出せませんでした";
            if (error != 0)
                *why += ": " + std::string(std::strerror(error));
        }
        std::error_code ec;
        if (!eight.empty())
            std::filesystem::remove(eight, ec);
    }
    return ok ? S_OK : E_FAIL;
}

HRESULT WritePrintBook(const PrintRequest &request, const std::string &path, std::string *why)
{
    if (request.path.empty() || request.sheetName.empty())
        return E_FAIL;
    BookModel book;
    auto sheet = std::make_shared<SheetModel>();
    sheet->name = request.sheetName;
    sheet->sourcePath = request.path;
    sheet->sourceSheet = request.sheet;
    sheet->firstPageNumber = request.firstPageNumber;
    sheet->headersFooters = request.headersFooters;
    sheet->headerFooterSet = request.headerFooterSet;
    book.sheets.push_back(std::move(sheet));
    // The sheet's own styles come with it, and with them its standard font.
    book.mergedStyles.push_back(request.path);
    return SaveBook(book, path, kNormalFormat, why);
}

} // namespace excel
