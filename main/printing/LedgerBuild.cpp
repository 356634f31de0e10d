#include "main/printing/LedgerBuild.h"

#include "main/core/CurrentWork.h"
#include "main/core/DisplayItems.h"
#include "main/core/PhotoTables.h"
#include "main/core/Register.h"
#include "main/core/common.h"

#include "platform/fs/ReplacementFile.h"
#include "platform/fs/fs.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "platform/win/SaveJournal.h"
#include "platform/win/win.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>

namespace
{

constexpr const char *NotRegistered = "台帳が登録されていません。";
constexpr const char *NoDisplayItems = "表示項目MSエラー";
constexpr const char *ReopenWindow = "もう一度画面を開き直してください";
constexpr const char *NoPrinter = "利用可能なプリンタが存在しません";
constexpr int errTypeMismatch = 13;
constexpr int errNotPrinter = 213;

// While a build runs, the display items' constructor and work answer the printed work, whichever
// window is open; the source in use before comes back afterwards.
class PrintedWork final : public CurrentWorkSource
{
  public:
    explicit PrintedWork(const PrintTarget &target) : target_(target), previous_(CurrentWork())
    {
        SetCurrentWorkSource(this);
    }
    ~PrintedWork() override { SetCurrentWorkSource(previous_); }
    PrintedWork(const PrintedWork &) = delete;
    PrintedWork &operator=(const PrintedWork &) = delete;

    std::string ConstructorCaption() override { return target_.Constructor; }
    std::string SelectedNodeKey() override
    {
        return target_.Work.empty() ? target_.Constructor : target_.Constructor + "\\" + target_.Work;
    }

  private:
    const PrintTarget &target_;
    CurrentWorkSource *previous_;
};

// A file of a work under the photo root, joined from its names; a name that is no single path
// component (it came from the database) stops the build instead of leading elsewhere.
std::string PhotoPath(const std::string &constructor, const std::string &work, const std::string &file)
{
    for (const std::string *name : {&constructor, &work, &file})
        if (!files::isSafeName(*name))
            throw RunTimeError(52, "写真のファイル名が正しくありません: " + *name);
    return (std::filesystem::path(common.FileDir) / constructor / work / file).string();
}

// A photograph gone from its folder (moved or deleted outside) stops the build before its items
// are read, some of which come from the file: it is named as the user knows it, by its work and
// its file name.
void RequirePhotograph(const std::string &path, const std::string &work, const std::string &file)
{
    if (!files::fileExists(path))
        throw RunTimeError(53, "現場「" + work + "」の写真「" + file + "」が見つかりません。");
}

// Where the pages of a build go.
enum class Road { Preview, Save };

imaging::PaperPicture LoadPhotograph(const std::string &path, Road road)
{
    if (!files::fileExists(path))
        throw RunTimeError(53, "写真が見つかりません: " + path);
    // A saved workbook carries the bytes and never draws them: judged by their markers alone.
    imaging::PaperPicture picture =
        road == Road::Save ? imaging::LoadJpegUndecoded(path) : imaging::LoadForPaper(path);
    // A picture of another kind is named as the preview names it; its header tells, undecoded.
    if (picture.problem == imaging::Problem::NotJpeg)
        throw RunTimeError(481, "写真がJPEGではありません: " + path);
    if (!picture.ok())
        throw RunTimeError(481, "写真を読み込めません: " + path + " (" + picture.error + ")");
    // Photographs are taken in as JPEG; paper carries their bytes as they are.
    if (!picture.jpeg)
        throw RunTimeError(481, "写真がJPEGではありません: " + path);
    return picture;
}

std::string SheetName()
{
    return common.PrintNoRules != 0 ? "罫線なし" : "台帳";
}

std::string Digit(long n)
{
    return std::to_string(n);
}

// The site line is left empty when `withSite` is false.
void WriteHeader(ReportControl &control, const PrintTarget &target, bool withSite = true)
{
    if (common.PrintHeaderNames != 1) {
        control.SetCellText("**sekou", "");
        control.SetCellText("**genba", "");
        return;
    }
    control.SetCellText("**sekou", "施工者名:" + target.Constructor);
    control.SetCellText("**genba",
                        !withSite || target.Work.empty() ? std::string() : "現場名:" + target.Work);
}

// Captions and values of the slot's eight items; `detail` is the photograph's detail row (its
// items as fields "項目1".."項目8"), none for a photograph without one, which shows empty items.
void WriteItems(ReportControl &control, db::Recordset &items, const DisplayItemRules &rules, long slot,
                const db::Recordset *detail, const std::string &photoPath)
{
    items.MoveFirst();
    for (; !items.Eof(); items.MoveNext()) {
        const long n = items.Fields("行番号").AsLong();
        std::string caption, value;
        if (detail) {
            const db::Field stored = detail->Fields("項目" + Digit(n));
            if (stored.IsNull())
                throw RunTimeError(94, "写真詳細の項目" + Digit(n) + "に値がありません");
            value = stored.AsText();
            rules.Apply(caption, value, photoPath, n);
        }
        control.SetCellText("**koumoku" + Digit(slot) + Digit(n), caption);
        control.SetCellText("**shousai" + Digit(slot) + Digit(n), value);
    }
}

// The bytes of a build's photographs, which the engine keeps in its folder and a saved workbook
// holds: the least room a build and its workbook need besides the template's pages.
struct PhotoBytes {
    std::uintmax_t total = 0, largest = 0;
};

void DrawPhotograph(ReportControl &control, long slot, const std::string &path, Road road, PhotoBytes &bytes)
{
    const imaging::PaperPicture picture = LoadPhotograph(path, road);
    bytes.total += picture.bytes.size();
    bytes.largest = std::max<std::uintmax_t>(bytes.largest, picture.bytes.size());
    const bool saved = road == Road::Save;
    control.DrawPicture("**gazou" + Digit(slot), picture, PhotoX, PhotoY,
                        saved ? SavedPhotoWidth : PhotoWidth, saved ? SavedPhotoHeight : PhotoHeight);
}

std::unique_ptr<db::Recordset> DisplayItems()
{
    auto items = common.PhotoDb->OpenRecordset("select * from 表示項目MS");
    if (items->Eof()) {
        ui::MsgBox(NoDisplayItems);
        return nullptr;
    }
    return items;
}

// The work's first ledger row, by numbers or by names; false (with the message) when it has none.
bool FindLedger(const PrintTarget &target, LedgerState &state)
{
    const auto rows = target.ByNumbers
                          ? reg::RegisteredLedger(*common.PhotoDb, text::cLng(text::trim(target.SnoText)),
                                                  text::cLng(text::trim(target.KnoText)))
                          : reg::RegisteredLedger(*common.PhotoDb, target.Constructor, target.Work);
    if (rows->Eof()) {
        ui::MsgBox(NotRegistered);
        return false;
    }
    state.CurSno = rows->Fields("sno").AsLong();
    state.CurKno = rows->Fields("kno").AsLong();
    return true;
}

// The whole ledger's pages; false when a guard message ended it before any page.
bool FillLedger(ReportControl &control, const PrintTarget &target, LedgerState &state, Road road,
                PhotoBytes &bytes)
{
    control.SetFileName(state.TemplatePath);
    control.StartFile();
    if (!FindLedger(target, state))
        return false;
    const auto items = DisplayItems();
    if (!items)
        return false;
    // Read once for the build: a change in the settings applies from the next build on.
    const DisplayItemRules rules(*items);
    if (road == Road::Preview)
        state.LedgerPageCount = 0;
    const long pages = GetPageCount(state.CurSno, state.CurKno);
    for (long p = 1; p <= pages; ++p) {
        const auto rows = reg::LedgerPageRows(*common.PhotoDb, state.CurSno, state.CurKno, p);
        if (rows->Eof())
            continue;
        control.PageBegin(SheetName(), "1-100");
        WriteHeader(control, target);
        for (; !rows->Eof(); rows->MoveNext()) {
            const long pno = rows->Fields("pno").AsLong();
            const long slot = pno % 3 == 0 ? 3 : pno % 3;
            const std::string work = rows->Fields("工事名フォルダ").AsText();
            const std::string file = rows->Fields("ファイル名").AsText();
            const std::string path = PhotoPath(rows->Fields("施工者フォルダ名").AsText(), work, file);
            RequirePhotograph(path, work, file);
            const bool hasDetail = !rows->Fields("detail_sno").IsNull();
            WriteItems(control, *items, rules, slot, hasDetail ? rows.get() : nullptr, path);
            DrawPhotograph(control, slot, path, road, bytes);
        }
        control.PageEnd();
        control.SetOverFit(true);
        if (road == Road::Preview)
            ++state.LedgerPageCount;
    }
    return true;
}

// The open page of the editor, on one output page; false when a guard message ended it.
bool FillQuickPrint(ReportControl &control, const PrintTarget &target, LedgerState &state, Road road,
                    PhotoBytes &bytes)
{
    control.SetFileName(state.TemplatePath);
    control.StartFile();
    const auto items = DisplayItems();
    if (!items)
        return false;
    const DisplayItemRules rules(*items);
    control.PageBegin(SheetName(), "1");
    // The saved quick-print page carries no site line.
    WriteHeader(control, target, road == Road::Preview);
    for (int slot = 1; slot <= 3; ++slot) {
        const std::string &file = target.QuickPrintFiles[slot - 1];
        if (file.empty()) {
            // An empty slot: its items are written empty and nothing is drawn.
            WriteItems(control, *items, rules, slot, nullptr, {});
            continue;
        }
        const std::string path = PhotoPath(target.Constructor, target.Work, file);
        RequirePhotograph(path, target.Work, file);
        const auto detail = SlotDetail(target, slot);
        WriteItems(control, *items, rules, slot, detail->Eof() ? nullptr : detail.get(), path);
        DrawPhotograph(control, slot, path, road, bytes);
    }
    control.PageEnd();
    control.SetOverFit(true);
    return true;
}

void ShowPreview(ReportControl &control)
{
    control.SetViewZoom(-1);
    control.PreView();
}

std::string TemplateOf()
{
    return (std::filesystem::path(common.AppDir) / "Morlake.xls").string();
}

std::uintmax_t TemplateBytes()
{
    std::error_code ec;
    const std::uintmax_t size = std::filesystem::file_size(TemplateOf(), ec);
    return ec ? 0 : size;
}

std::string Kilobytes(std::uintmax_t bytes)
{
    return std::to_string((bytes + 1023) / 1024) + " KB";
}

std::optional<std::uintmax_t> FreeBytes(const std::string &folder)
{
    try {
        return files::freeSpace(folder);
    } catch (const RunTimeError &) {
        return std::nullopt;
    }
}

// The engine keeps the pages, their photographs and the workbook it makes in a folder of its
// own: a step that failed there for want of room, where `need` is the least it needed, is named
// with that folder. Asked before the output is discarded, while its files still take the room.
std::optional<RunTimeError> FullEngineFolder(std::uintmax_t need)
{
    const std::string folder = win::PrivateTempFolder();
    const std::optional<std::uintmax_t> free = folder.empty() ? std::nullopt : FreeBytes(folder);
    if (!free || *free >= need)
        return std::nullopt;
    return RunTimeError(61, "一時ファイルのフォルダに空きがありません: " + folder + "（空き " +
                                Kilobytes(*free) + "）");
}

// What keeps a workbook from being written at `path`, in the system's words: the folder missing,
// a folder, a pipe, a socket or a device of that name, the file or the folder write-protected,
// the drive full (`need`: the least the book takes).
std::optional<RunTimeError> TargetProblem(const std::string &path, std::uintmax_t need)
{
    const files::Path target = files::resolve(path);
    const std::string folder = target.has_parent_path() ? target.parent_path().string() : ".";
    if (!files::folderExists(folder))
        return RunTimeError(76, "保存先のフォルダがありません: " + folder);
    // A workbook is never put in the place of what is no file: a folder would take everything in
    // it, and a pipe or a device would be gone for whoever reads or writes it.
    if (const std::string refused = files::nodeInPlaceOf(target.string()); !refused.empty())
        return RunTimeError(75, refused);
    if (files::fileExists(target) && files::isReadOnly(target))
        return RunTimeError(70, "保存先のファイルは読み取り専用です: " + target.string());
    // The save's own first step: a new file beside the target, named in a save journal as the
    // save's files are, so that a kill in this moment leaves nothing the next start keeps.
    win::SaveJournal journal;
    files::ReplacementFile probe;
    if (!probe.Open(target.string(), files::ReplacementFile::kKeepMode, &journal)) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            return RunTimeError(70, "保存先のフォルダには書き込めません（書き込み禁止）: " + folder);
        if (error == ENOSPC || error == EDQUOT)
            return RunTimeError(61, "保存先のドライブに空きがありません: " + folder);
        return RunTimeError(75, "保存先に書き込めません: " + folder + "（" + std::strerror(error) + "）");
    }
    probe.Abandon();
    const std::optional<std::uintmax_t> free = FreeBytes(folder);
    if (free && *free < need)
        return RunTimeError(61, "保存先のドライブに空きがありません: " + folder + "（空き " +
                                    Kilobytes(*free) + "、少なくとも " + Kilobytes(need) + " 必要です）");
    return std::nullopt;
}

// A preview build's error: the output is discarded and marked stopped, so nothing half-built can
// be printed, and the error is named (a full engine folder by its name). A missing printer stops
// only the showing: the pages are whole and stay. The control's words for it say why where it
// knows (a print service that does not answer, named).
void StopPreview(ReportControl &control, const RunTimeError &err, LedgerState &state, const PhotoBytes &bytes)
{
    if (err.number == errNotPrinter) {
        ui::MsgBox(err.description.starts_with(NoPrinter) ? err.description : NoPrinter);
        return;
    }
    const RunTimeError shown = FullEngineFolder(TemplateBytes() + bytes.largest).value_or(err);
    try {
        control.OutCancel();
    } catch (const RunTimeError &) {
        // The output could not be discarded: the stop mark below still keeps PRINT off it.
    }
    state.Stopped = true;
    if (shown.number == errTypeMismatch)
        ui::MsgBox(ReopenWindow);
    else
        ui::MsgBox("台帳を作成できませんでした。\r\n" + shown.description);
}

// Writes the control's output as the workbook at `path`. The control writes it beside `path` and
// renames it over it once whole. A partial file of this program's earlier saves (".~NAME"), left
// by a save that was killed, goes too.
void WriteWorkbook(ReportControl &control, const std::string &path)
{
    const std::filesystem::path target(path);
    std::error_code ec;
    std::filesystem::remove(target.parent_path() / (".~" + target.filename().string()), ec);
    control.OutFile(path);
}

bool Save(ReportControl &control, const PrintTarget &target, LedgerState &state, const std::string &path,
          bool quickPrint)
{
    const PrintedWork printed(target);
    LedgerState saved = state; // the window's counters stay as the preview left them
    saved.TemplatePath = TemplateOf();
    // A path that cannot be written stops the save before anything is built, as its first step,
    // the template's copy to the path, would.
    std::optional<RunTimeError> failure = TargetProblem(path, 0);
    PhotoBytes bytes;
    bool writing = false;
    if (!failure) {
        try {
            const bool filled = quickPrint ? FillQuickPrint(control, target, saved, Road::Save, bytes)
                                           : FillLedger(control, target, saved, Road::Save, bytes);
            if (!filled)
                return false;
            writing = true;
            WriteWorkbook(control, path);
        } catch (const RunTimeError &err) {
            // Wanting room is named where it was wanted: the engine's folder, which holds the
            // pages and the workbook made of them, or the target's.
            const std::uintmax_t book = TemplateBytes() + bytes.total;
            failure = FullEngineFolder(writing ? book : TemplateBytes() + bytes.largest);
            if (!failure && writing)
                failure = TargetProblem(path, book);
            if (!failure)
                failure = err;
        }
    }
    if (failure) {
        common.ErrProcName = "EXCEL_Preserve";
        ui::MsgBox(RunTimeErrorText(*failure), ui::vbOKOnly | ui::vbExclamation, common.ErrProcName);
        ui::Arrow();
        return false;
    }
    ui::MsgBox("保存しました");
    return true;
}

} // namespace

long GetPageCount(long sno, long kno)
{
    const long m = photos::LastSlot(*common.PhotoDb, sno, kno);
    return m / 3 + (m % 3 != 0 ? 1 : 0);
}

std::unique_ptr<db::Recordset> SlotDetail(const PrintTarget &target, int slot)
{
    if (slot < 1 || slot > 3)
        throw RunTimeError(9, "Subscript out of range");
    return reg::PhotoDetail(*common.PhotoDb, target.Constructor, target.Work,
                            target.QuickPrintFiles[slot - 1]);
}

void BuildLedgerPreview(ReportControl &control, const PrintTarget &target, LedgerState &state)
{
    const PrintedWork printed(target);
    state.TemplatePath = TemplateOf();
    state.Stopped = false;
    PhotoBytes bytes;
    try {
        if (FillLedger(control, target, state, Road::Preview, bytes))
            ShowPreview(control);
        else
            state.Stopped = true;
    } catch (const RunTimeError &err) {
        StopPreview(control, err, state, bytes);
    }
}

void BuildQuickPrintPreview(ReportControl &control, const PrintTarget &target, LedgerState &state)
{
    ui::Hourglass();
    const PrintedWork printed(target);
    state.TemplatePath = TemplateOf();
    state.Stopped = false;
    PhotoBytes bytes;
    try {
        if (FillQuickPrint(control, target, state, Road::Preview, bytes)) {
            state.LedgerPageCount = 1;
            state.CurViewPage = 1;
            ShowPreview(control);
        } else {
            state.Stopped = true;
        }
    } catch (const RunTimeError &err) {
        StopPreview(control, err, state, bytes);
    }
    ui::Arrow();
}

bool SaveLedgerXls(ReportControl &control, const PrintTarget &target, LedgerState &state,
                   const std::string &path)
{
    return Save(control, target, state, path, false);
}

bool SaveQuickPrintXls(ReportControl &control, const PrintTarget &target, LedgerState &state,
                       const std::string &path)
{
    return Save(control, target, state, path, true);
}
