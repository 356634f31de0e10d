// The bridge: request records and their dispatch, the host's answers (pages, pictures, print
// pages, header and footer texts), and the add-in's object reaching the control whose window its
// channel names over in-process DDE.
#include "engine/control/object/SheltraControl.h"
#include "engine/control/spreadsheet/ExcelBridge.h"
#include "engine/control/support/ControlServices.h"
#include "platform/gdi/metafile.h"
#include "platform/text/text.h"
#include "platform/win/clipboard.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace sheltra
{
namespace KESMAR_UNITY_ID
{
namespace
{

// Each request override logs its name and arguments into calls and answers a fixed value. The
// dispatch test can then check which request a record reached and compare the reply's size.
struct Recording : BridgeRequests {
    std::vector<std::string> calls;
    // The comma operator logs the call first and then returns the fixed answer. FileName,
    // SheetName, SaveName, PrinterName, SaveType and FileType all follow this pattern.
    std::string FileName(LONG p) override { return calls.push_back("FileName " + std::to_string(p)), "f"; }
    std::string SheetName(LONG p) override { return calls.push_back("SheetName " + std::to_string(p)), "s"; }
    std::string SaveName() override { return calls.push_back("SaveName"), "save"; }
    LONG SetClipBoad(LONG p, LONG k, LONG &c, LONG &r, double &x, double &y, double &w, double &h) override
    {
        calls.push_back("SetClipBoad " + std::to_string(p) + " " + std::to_string(k));
        // Every out-parameter gets a fixed value, so the reply carries known numbers back.
        c = 3, r = 4, x = 1.5, y = 2.5, w = 72, h = 36;
        return 1;
    }
    std::string PrinterName() override { return calls.push_back("PrinterName"), "cups-pdf"; }
    LONG PrintPage(LONG p, LONG &running, LONG &s, LONG &f, LONG &t, LONG &c) override
    {
        calls.push_back("PrintPage " + std::to_string(p) + " " + std::to_string(running));
        // The running page moves on by one, showing that the call both reads and writes it.
        ++running, s = 1, f = t = 2, c = 3;
        return 1;
    }
    void Abort() override { calls.push_back("Abort"); }
    void Idoling() override { calls.push_back("Idoling"); }
    void FileCnt(LONG n) override { calls.push_back("FileCnt " + std::to_string(n)); }
    void PageCnt(LONG n) override { calls.push_back("PageCnt " + std::to_string(n)); }
    LONG SaveType() override { return calls.push_back("SaveType"), 95; }
    LONG FileType() override { return calls.push_back("FileType"), 97; }
    void Error(LONG n) override { calls.push_back("Error " + std::to_string(n)); }
    void HeadFoot(char (*fields)[kHeadFootField], LONG p) override
    {
        calls.push_back("HeadFoot " + std::to_string(p));
        // Only the second of the fields is written. The dispatch test reads it back at byte 514 of
        // the reply.
        std::strcpy(fields[1], "center");
    }
};

// Builds a zeroed record of size bytes with the opcode in byte 0. When there are at least five
// bytes, first is stored little-endian in bytes 1–4, so 7 becomes 07 00 00 00. A size of 0 gives
// an empty record, and sizes 1–4 carry only the opcode.
std::vector<std::uint8_t> Request(std::uint8_t opcode, std::size_t size, std::int32_t first = 0)
{
    std::vector<std::uint8_t> r(size, 0);
    if (size)
        r[0] = opcode;
    if (size >= 5)
        for (int k = 0; k < 4; ++k)
            r[1 + k] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(first) >> (8 * k));
    return r;
}

TEST(BridgeRecords, EachOpcodeCallsItsRequestAndOthersAreIgnored)
{
    struct Case {
        std::uint8_t opcode;
        std::size_t size;
        const char *call;      // "" for none
        std::size_t replySize; // 0 for no reply
    };
    // Each row gives an opcode, a record size, the one call the dispatch should log, and the size
    // of the reply it should return. The rows after the comment keep a known opcode but change its
    // size, and they expect nothing at all.
    const Case cases[] = {
        {1, 261, "FileName 7", 2},
        {2, 5, "SheetName 7", 2},
        {3, 1, "SaveName", 5},
        {4, 53, "SetClipBoad 7 0", 53},
        {5, 1, "Abort", 0},
        {6, 1, "Idoling", 0},
        {8, 1, "PrinterName", 9},
        {9, 29, "PrintPage 7 0", 29},
        {10, 5, "FileCnt 7", 0},
        {11, 5, "PageCnt 7", 0},
        {12, 5, "FileType", 5},
        {13, 5, "Error 7", 0},
        {14, 5, "SaveType", 5},
        {15, 3083, "", 3083},
        {7, 5, "", 0},
        {16, 5, "", 0},
        {0, 5, "", 0},
        // A record of another size than its opcode's is not read at all.
        {2, 6, "", 0},
        {4, 52, "", 0},
        {15, 3082, "", 0},
        {1, 5, "", 0},
    };
    for (const Case &c : cases) {
        Recording r;
        auto record = Request(c.opcode, c.size, 7);
        // Byte 3079 of the 3083-byte header/footer record is set to 7, the page that the expected
        // "HeadFoot 7" call names.
        if (c.opcode == 15 && c.size == 3083)
            record[3079] = 7;
        const auto reply = r.BridgeDispatch(record);
        const std::string what = std::to_string(c.opcode) + "/" + std::to_string(c.size);
        if (c.opcode == 15 && c.size == 3083) {
            EXPECT_EQ(r.calls, std::vector<std::string>{"HeadFoot 7"}) << what;
            ASSERT_TRUE(reply);
            EXPECT_STREQ(reinterpret_cast<const char *>(reply->data() + 514), "center");
        } else if (*c.call) {
            EXPECT_EQ(r.calls, std::vector<std::string>{c.call}) << what;
        } else {
            EXPECT_TRUE(r.calls.empty()) << what;
        }
        EXPECT_EQ(reply ? reply->size() : 0u, c.replySize) << what;
    }
}

// Two output pages of ranges "1-3" and "1", four pages in all.
struct TwoPages {
    // The books' lastPage values run on across the job: the first book ends at global page 3 and
    // the second at page 4, which is also totalPages.
    OutputPage pages[2];
    ExcelJob job;
    TwoPages()
    {
        pages[0].path = "/tmp/one.xls";
        pages[0].sheetName = "\x91\xe4\x92\xa0"; // 台帳 in CP932
        pages[0].pageText = "1-3";
        pages[0].lastPage = 3;
        pages[1].path = "/tmp/two.xls";
        pages[1].sheetName = "B";
        pages[1].pageText = "1";
        pages[1].lastPage = 4;
        // job.pages points into this object's own array. A copied TwoPages would therefore still
        // name the original's pages.
        job.pages = pages;
        job.pageCount = 2;
        job.totalPages = 4;
        job.printRange = "2-4";
        job.printCopies = 2;
        job.fileType = 97;
        job.excelFileType = 95;
        job.saveCopy = "/tmp/save.xls";
    }
};

TEST(HostBridge, PrintPageWalksThePrintRangeAcrossTheBooks)
{
    TwoPages t;
    HostBridge host;
    host.Begin(&t.job);
    // page is the book index and running the global page number going in. The other fields are the
    // expected answer, the running number after the call, the page within the book (checked in
    // both from and to), and the book's first global number.
    struct Step {
        LONG page, running;
        LONG found, runningAfter, from, startNo;
    };
    const auto walk = [&](const std::vector<Step> &steps) {
        for (const Step &s : steps) {
            LONG running = s.running, startNo = 0, from = 0, to = 0, copies = 0;
            EXPECT_EQ(host.PrintPage(s.page, running, startNo, from, to, copies), s.found)
                << s.page << "/" << s.running;
            EXPECT_EQ(running, s.runningAfter) << s.page << "/" << s.running;
            if (s.found) {
                EXPECT_EQ(from, s.from) << s.page << "/" << s.running;
                EXPECT_EQ(to, s.from) << s.page << "/" << s.running;
                EXPECT_EQ(startNo, s.startNo) << s.page << "/" << s.running;
                EXPECT_EQ(copies, 2);
            }
        }
    };
    // Row one starts at running 1, which lies outside range 2–4, so the call moves to 2 and
    // answers book page 2 with startNo 1. Global page 4 lies past book 0's last page 3, so it is
    // not found there. In book 1 the same page 4 is book page 1, with startNo 4.
    walk({
        {0, 1, 1, 2, 2, 1},
        {0, 3, 1, 3, 3, 1},
        {0, 4, 0, 4, 0, 0},
        {1, 4, 1, 4, 1, 4},
        {1, 5, 0, 5, 0, 0},
        {2, 1, 0, 1, 0, 0}, // no such book
    });
    // A book whose own range names fewer pages than the total gives it ends the walk.
    t.pages[1].lastPage = t.job.totalPages = 5;
    t.job.printRange = "2-5";
    LONG running = 5, startNo = 0, from = 0, to = 0, copies = 0;
    // Book 1's text "1" covers only global page 4, so page 5 is not found even though it lies
    // within the print range.
    EXPECT_EQ(host.PrintPage(1, running, startNo, from, to, copies), 0);
    // Sheets that lay out fewer pages than their texts name, here every page (9999): the walk over
    // a book ends at its sheet's last page and goes on from the next book's numbers; a book whose
    // count is not known is walked as its text names.
    t.pages[0].pageText = t.pages[1].pageText = "1-9999";
    t.pages[0].lastPage = 9999;
    t.pages[1].lastPage = t.job.totalPages = 19998;
    t.job.printRange = "1-9999";
    t.job.sheetPages = {2, 1};
    // With sheetPages {2, 1}, book 0 lays out only two pages. Asking for its page 3 fails and
    // moves running to 10000, the first global number of book 1. Book 1 lays out one page, so
    // 10001 fails and moves running to 19999, one past the total.
    walk({
        {0, 1, 1, 1, 1, 1},
        {0, 2, 1, 2, 2, 1},
        {0, 3, 0, 10000, 0, 0},
        {1, 10000, 1, 10000, 1, 10000},
        {1, 10001, 0, 19999, 0, 0},
    });
    t.job.sheetPages = {-1};
    // A count of -1 for book 0, and no count at all for book 1, send both back to their texts.
    // Page 3 of book 0 is found again, and 10001 is found as page 2 of book 1.
    walk({{0, 3, 1, 3, 3, 1}, {1, 10001, 1, 10001, 2, 10000}});
    host.End();
}

TEST(HostBridge, PagesNamesTypesAndTheStop)
{
    TwoPages t;
    HostBridge host;
    // Before Begin there is no job, so even index 0 answers empty.
    EXPECT_EQ(host.FileName(0), ""); // no output running
    host.Begin(&t.job);
    EXPECT_EQ(host.FileName(1), "/tmp/two.xls");
    EXPECT_EQ(host.FileName(2), "");
    EXPECT_EQ(host.FileName(-1), "");
    // A path that ANSI text cannot name is not handed out under another name.
    t.pages[0].path = "/tmp/\xF0\x9F\x98\x80.xls";
    // The path is four bytes of UTF-8 for one character outside ANSI, so its file name comes back
    // empty. The CP932 sheet name, by contrast, is handed out as its raw bytes.
    EXPECT_EQ(host.FileName(0), "");
    EXPECT_EQ(host.SheetName(0), "\x91\xe4\x92\xa0");
    EXPECT_EQ(host.SheetName(2), "");
    EXPECT_EQ(host.SaveName(), "/tmp/save.xls");
    EXPECT_EQ(host.FileType(), 97);
    EXPECT_EQ(host.SaveType(), 95);
    host.Error(203);
    EXPECT_EQ(host.BridgeResult(), 203);
    host.Abort();
    EXPECT_TRUE(host.Failed());
    char fields[6][kHeadFootField];
    std::memset(fields, 'x', sizeof fields);
    // The fields are filled with 'x' first. An empty first byte in each shows that the call wrote
    // every one of the six fields.
    host.HeadFoot(fields, 5);
    for (auto &field : fields)
        EXPECT_EQ(field[0], 0);
    host.End();
}

// Only sheet 0, group 0 has a picture: the JPEG start and end markers. Its column and row count
// from 0. Its position and size are in hundredths of a millimetre, so 254 is 0.1 inch, which is
// 7.2 points.
struct OnePictureView final : SettingsView {
    HRESULT GetPagePicture(int sheet, int group, PagePicture &out) override
    {
        if (sheet != 0 || group != 0)
            return E_FAIL;
        out.bytes = {0xFF, 0xD8, 0xFF, 0xD9};
        out.jpeg = true;
        out.column = 0;
        out.row = 0;
        out.x = 254;
        out.y = 508;
        out.width = 2540;
        out.height = 1270;
        return S_OK;
    }
};

TEST(HostBridge, SetClipBoadAnswersInPointsFromOneAndKeepsTheJpeg)
{
    TwoPages t;
    // The test keeps its own reference to the view and gives it back only after End.
    auto *view = new OnePictureView;
    t.job.view = view;
    HostBridge host;
    host.Begin(&t.job);
    LONG column = 0, row = 0;
    double x = 0, y = 0, w = 0, h = 0;
    // The answer counts columns and rows from 1 and gives lengths in points: 508 becomes 14.4,
    // 2540 becomes 72, and 1270 becomes 36.
    ASSERT_EQ(host.SetClipBoad(0, 0, column, row, x, y, w, h), 1);
    EXPECT_EQ(column, 1);
    EXPECT_EQ(row, 1);
    EXPECT_DOUBLE_EQ(x, 7.2);
    EXPECT_DOUBLE_EQ(y, 14.4);
    EXPECT_DOUBLE_EQ(w, 72.0);
    EXPECT_DOUBLE_EQ(h, 36.0);
    const auto clip = win::GetClipboardPicture();
    ASSERT_TRUE(clip);
    EXPECT_EQ(clip->format, win::ClipFormat::Jpeg);
    EXPECT_EQ(clip->bytes, (std::vector<std::uint8_t>{0xFF, 0xD8, 0xFF, 0xD9}));
    // The view has no picture for group 1, and index 2 is past both books, so each answers 0.
    EXPECT_EQ(host.SetClipBoad(0, 1, column, row, x, y, w, h), 0);
    EXPECT_EQ(host.SetClipBoad(2, 0, column, row, x, y, w, h), 0);
    host.End();
    view->Release();
}

TEST(ConvertHeadFoot, CodesAndSections)
{
    struct Case {
        const char *text;
        const char *left, *center, *right;
    };
    // In these cases &L, &C and &R choose a section, and text before any code goes to the centre.
    // &N becomes the count (12), &F becomes "(FileName)", and &P stays as it is. Lower-case &f and
    // &n are read, but &c is not a section code. Naming a section again starts it over, so
    // "before" is dropped.
    const Case cases[] = {
        {"&LPage &P of &N&RFinal", "Page &P of 12", "", "Final"},
        {"Report", "", "Report", ""},
        {"&CFile &F", "", "File (FileName)", ""},
        {"&cfile &f&n", "", "&cfile (FileName)12", ""},
        {"before&Cmiddle&Lleft&Rright", "left", "middle", "right"},
        {"", "", "", ""},
    };
    for (const Case &c : cases) {
        char l[kHeadFootField], m[kHeadFootField], r[kHeadFootField];
        ConvertHeadFoot(c.text, 12, l, m, r);
        EXPECT_STREQ(l, c.left) << c.text;
        EXPECT_STREQ(m, c.center) << c.text;
        EXPECT_STREQ(r, c.right) << c.text;
    }
}

TEST(ConvertHeadFoot, LongTextsAreCutAt512BytesOnACharacterBoundary)
{
    const std::string a = "\x82\xa0"; // あ in CP932
    std::string text = "x";
    for (int k = 0; k < 300; ++k)
        text += a;
    char l[kHeadFootField], m[kHeadFootField], r[kHeadFootField];
    // The text is "x" followed by 300 two-byte characters, 601 bytes in all. Cutting at 512 would
    // split a character, so the field keeps 511 bytes: "x" and 255 whole characters.
    ConvertHeadFoot(text, 1, l, m, r);
    EXPECT_EQ(std::strlen(m), 511u); // "x" and 255 whole characters
    EXPECT_EQ(text::cp932Prefix(m, 511), 511u);
    // Many file-name codes grow past the field; the cut keeps the field whole.
    std::string files;
    for (int k = 0; k < 100; ++k)
        files += "&F";
    ConvertHeadFoot(files, 1, l, m, r);
    // The 100 codes grow to 1000 ASCII bytes, so the cut lands exactly on the 512-byte limit.
    EXPECT_EQ(std::strlen(m), 512u);
}

// The add-in's object, in this process, reaches the control whose window its channel names.
TEST(BridgeChannel, RequestsReachTheHostWhoseWindowTheChannelNames)
{
    TwoPages first, second;
    second.pages[0].path = "/tmp/second.xls";
    HostBridge a, b;
    a.Begin(&first.job);
    b.Begin(&second.job); // made last
    // Each bridge is started for its own window handle, so the add-in's handle decides which job
    // answers.
    ASSERT_TRUE(a.Start(0x1234, true));
    ASSERT_TRUE(b.Start(0x5678, true));
    // The service name is "XlsDDE" followed by the window handle as eight hexadecimal digits.
    EXPECT_EQ(BridgeChannel::ServiceName(0x1234), "XlsDDE00001234");

    IXlsFromVBA *addIn = nullptr;
    ASSERT_EQ(CreateXlsFromVBA(IID_IXlsFromVBA, reinterpret_cast<void **>(&addIn)), S_OK);
    ASSERT_EQ(addIn->put_Handle(0x1234), S_OK);
    BSTR name = nullptr;
    ASSERT_EQ(addIn->get_FileName(0, &name), S_OK);
    EXPECT_EQ(Utf8FromBstr(name), "/tmp/one.xls");
    SysFreeString(name);
    ASSERT_EQ(addIn->get_SheetName(0, &name), S_OK);
    // The host hands over CP932 bytes, and the add-in's BSTR carries them as Unicode text.
    EXPECT_EQ(Utf8FromBstr(name), "台帳");
    SysFreeString(name);
    LONG running = 4, startNo = 0, from = 0, to = 0, copies = 0;
    VARIANT_BOOL found = 0;
    ASSERT_EQ(addIn->get_PrintPage(1, &running, &startNo, &from, &to, &copies, &found), S_OK);
    EXPECT_EQ(found, VARIANT_TRUE);
    // Global page 4 is book 1's only page, and that book starts at global number 4.
    EXPECT_EQ(startNo, 4);
    BSTR h[6] = {};
    ASSERT_EQ(addIn->HeadFoot(&h[0], &h[1], &h[2], &h[3], &h[4], &h[5], 9), S_OK);
    // All six header and footer texts come back empty, and each BSTR is still the caller's to
    // free.
    for (BSTR text : h) {
        EXPECT_EQ(Utf8FromBstr(text), "");
        SysFreeString(text);
    }
    ASSERT_EQ(addIn->put_Error(static_cast<ENUM_ERRORTYPE>(216)), S_OK);
    EXPECT_EQ(a.BridgeResult(), 216);
    // The error reaches only the bridge whose window the handle names.
    EXPECT_EQ(b.BridgeResult(), 0);

    ASSERT_EQ(addIn->put_Handle(0x5678), S_OK);
    ASSERT_EQ(addIn->get_FileName(0, &name), S_OK);
    EXPECT_EQ(Utf8FromBstr(name), "/tmp/second.xls");
    SysFreeString(name);

    // A window that no control serves answers nothing: the empty text, false.
    ASSERT_EQ(addIn->put_Handle(0x9999), S_OK);
    ASSERT_EQ(addIn->get_FileName(0, &name), S_OK);
    EXPECT_EQ(Utf8FromBstr(name), "");
    SysFreeString(name);
    found = VARIANT_TRUE;
    ASSERT_EQ(addIn->get_PrintPage(0, &running, &startNo, &from, &to, &copies, &found), S_OK);
    EXPECT_EQ(found, VARIANT_FALSE);

    // Only one server serves a name.
    HostBridge third;
    // The name for 0x1234 is already served by a, so a second start fails.
    EXPECT_FALSE(third.Start(0x1234, true));

    // The handle is cleared before the add-in's object is released and the bridges end.
    addIn->put_Handle(0);
    addIn->Release();
    a.End();
    b.End();
}

// The add-in's object answers a code when the side that answers its requests fails, as every
// member a host calls through a vtable does: no exception leaves through it.
TEST(XlsFromVBA, AFailureOfTheAnsweringSideNeverLeavesThroughItsVtable)
{
    struct Failing final : Recording {
        // FileName throws, so the add-in's call must turn the exception into a code.
        std::string FileName(LONG) override { throw std::runtime_error("the answer's own fault"); }
    } answering;
    ASSERT_TRUE(answering.Start(0x4321, true));
    IXlsFromVBA *addIn = nullptr;
    ASSERT_EQ(CreateXlsFromVBA(IID_IXlsFromVBA, reinterpret_cast<void **>(&addIn)), S_OK);
    ASSERT_EQ(addIn->put_Handle(0x4321), S_OK);
    BSTR name = nullptr;
    HRESULT r = S_OK;
    EXPECT_NO_THROW(r = addIn->get_FileName(0, &name));
    // The failure comes back as E_UNEXPECTED and leaves the out-parameter untouched at null.
    EXPECT_EQ(r, E_UNEXPECTED);
    EXPECT_EQ(name, nullptr);
    addIn->put_Handle(0);
    addIn->Release();
    answering.Stop();
}

TEST(XlsFromVBA, GetToolbarImagePutsTheToolbarPictureOnTheClipboard)
{
    // The clipboard is emptied first, so any picture found there afterwards was put there by the
    // call.
    win::EmptyClipboard();
    IXlsFromVBA *addIn = nullptr;
    ASSERT_EQ(CreateXlsFromVBA(IID_IXlsFromVBA, reinterpret_cast<void **>(&addIn)), S_OK);
    EXPECT_EQ(addIn->GetToolbarImage(), S_OK);
    addIn->Release();
    const auto picture = win::GetClipboardPicture();
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->format, win::ClipFormat::Bitmap);
    // The clipboard holds exactly the bytes of bitmap resource 249, which decode to 16 by 16
    // pixels.
    EXPECT_EQ(picture->bytes, LoadResourceCopy(EngineResources(), 249, "BITMAP"));
    const gdi::Bitmap bitmap = gdi::DecodeDib(picture->bytes);
    EXPECT_EQ(std::pair(bitmap.Width(), bitmap.Height()), std::pair(16, 16));
    // The clipboard is emptied again so that later tests do not see the picture.
    win::EmptyClipboard();
}

TEST(BridgeHook, TheHookAnswersZeroAndItsStateIsKept)
{
    // The hook answers 0 for any arguments.
    EXPECT_EQ(CallWndProc(0, 0, 0), 0);
    EXPECT_EQ(CallWndProc(-1, 1, 2), 0);
    SetHook(true);
    // Setting the hook twice, and clearing it twice, leaves only the last state.
    SetHook(true);
    EXPECT_TRUE(HookInstalled());
    SetHook(false);
    SetHook(false);
    EXPECT_FALSE(HookInstalled());
}

} // namespace
} // namespace KESMAR_UNITY_ID
} // namespace sheltra
