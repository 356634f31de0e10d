// One control per thread in a COM host: threads that each make a control by class identifier and
// fill and save ledgers with photographs at the same time each get every member done and a book
// of their own, photographs included (a save pastes each photograph it has just copied).
#include "tests/engine/control/report/ReportTesting.h"

#include "tests/engine/control/EveryMember.h"
#include "tests/support/AutomationRegistered.h"
#include "tests/support/MakeJpeg.h"

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

namespace
{

using namespace reporttest;

constexpr int kThreads = 4;
constexpr int kRounds = 3;
constexpr int kPages = 2;

// The number a thread writes on a page of a round, and its photograph's shade: unique to each.
int Tag(int thread, int round, int page)
{
    return 100000 + thread * 1000 + round * 10 + page;
}

struct ThreadRun {
    std::vector<HRESULT> results;
    std::vector<std::string> books;
    std::vector<std::vector<std::string>> photographs; // of each book
};

HRESULT TaggedPage(ISheltra *c, int tag, const std::string &photograph)
{
    std::string sheet = "\x91\xe4\x92\xa0", range = "1"; // 台帳
    HRESULT r = c->PageBegin(sheet.data(), range.data());
    if (FAILED(r))
        return r;
    Ref<IXlsCell> cell;
    BSTR target = B("**koumoku11");
    r = c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(target);
    if (FAILED(r))
        return r;
    if (FAILED(r = cell->put_Value(MakeVariant(LONG(tag)))))
        return r;
    if (FAILED(r = DrawPhotograph(c, "**gazou1", photograph, 60, 45)))
        return r;
    return c->PageEnd();
}

void RunRounds(int thread, const TempFolder &work, ThreadRun &run)
{
    for (int round = 0; round < kRounds; ++round) {
        Control c;
        if (!c.p) {
            run.results.push_back(E_FAIL);
            return;
        }
        const std::string prefix =
            (work / ("t" + std::to_string(thread) + "r" + std::to_string(round))).string();
        BSTR name = B((std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls").c_str());
        run.results.push_back(c->put_FileName(name));
        SysFreeString(name);
        run.results.push_back(c->StartFile());
        std::vector<std::string> photographs;
        for (int page = 1; page <= kPages; ++page) {
            const int tag = Tag(thread, round, page);
            const std::vector<std::uint8_t> jpeg = MakeJpegOf(48, 32, 90, [&](int y, unsigned char *row) {
                for (int x = 0; x < 48; ++x) {
                    row[x * 3] = static_cast<unsigned char>(tag * 7);
                    row[x * 3 + 1] = static_cast<unsigned char>(tag * 13 + x);
                    row[x * 3 + 2] = static_cast<unsigned char>(y * 5);
                }
            });
            const std::string path = prefix + "p" + std::to_string(page) + ".jpg";
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char *>(jpeg.data()), std::streamsize(jpeg.size()));
            photographs.push_back(path);
            run.results.push_back(TaggedPage(c.p, tag, path));
        }
        const std::string book = prefix + ".xls";
        run.results.push_back(c->OutFile(const_cast<char *>(book.c_str()), 97));
        run.books.push_back(book);
        run.photographs.push_back(photographs);
    }
}

// The numbers of a saved book's cells, as the engine reads them back.
std::vector<int> TagsOf(const std::string &book)
{
    std::istringstream dump(RunCommand("'" KESMAR_BINARY_DIR "/tools/xlsdump/xlsdump' '" + book + "' 2>&1"));
    std::vector<int> tags;
    for (std::string line; std::getline(dump, line);) {
        std::istringstream words(line);
        std::string kind, type;
        int row = 0, column = 0;
        double value = 0;
        if (words >> kind >> row >> column >> type && kind == "cell" && type == "number" &&
            words >> value >> value && value >= 100000)
            tags.push_back(static_cast<int>(value));
    }
    return tags;
}

TEST(Threads, EachThreadsControlFillsAndSavesItsOwnBooksPhotographsIncluded)
{
    if (!AutomationRegistered())
        GTEST_SKIP() << "the automation objects are not registered in this build";
    const TempFolder work;
    std::vector<ThreadRun> runs(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(RunRounds, t, std::cref(work), std::ref(runs[size_t(t)]));
    for (std::thread &thread : threads)
        thread.join();

    for (int t = 0; t < kThreads; ++t) {
        SCOPED_TRACE("thread " + std::to_string(t));
        const ThreadRun &run = runs[size_t(t)];
        EXPECT_EQ(run.results, std::vector<HRESULT>(run.results.size(), S_OK));
        ASSERT_EQ(run.books.size(), size_t(kRounds));
        for (int round = 0; round < kRounds; ++round) {
            const std::string &book = run.books[size_t(round)];
            std::vector<int> tags;
            for (int page = 1; page <= kPages; ++page)
                tags.push_back(Tag(t, round, page));
            EXPECT_EQ(TagsOf(book), tags) << book;
            // The picture store holds this book's photographs, each once, and nothing else.
            EXPECT_EQ(PictureStoreOf(book, run.photographs[size_t(round)]),
                      std::to_string(kPages) + " [1, 1]\n1 1 ")
                << book;
        }
    }
}

// A page begun on `c` with `tag` in its first value cell, left open.
HRESULT OpenPage(ISheltra *c, const std::string &templatePath, int tag)
{
    BSTR name = B(templatePath.c_str());
    HRESULT r = c->put_FileName(name);
    SysFreeString(name);
    std::string sheet = "\x91\xe4\x92\xa0", range = "1"; // 台帳
    if (FAILED(r) || FAILED(r = c->StartFile()) || FAILED(r = c->PageBegin(sheet.data(), range.data())))
        return r;
    Ref<IXlsCell> cell;
    BSTR target = B("**koumoku11");
    r = c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(target);
    return FAILED(r) ? r : cell->put_Value(MakeVariant(LONG(tag)));
}

// A control whose thread has ended is let go of on another thread, as a host's collector does:
// its release takes its own page along and nothing of the control made on the releasing thread,
// which ends its page and saves it whole. Its other members, called there, change nothing: a
// member of its own library fails with errOtherThread in that thread's error information, a
// member of a standard face with RPC_E_WRONG_THREAD.
TEST(Threads, AControlOfAnEndedThreadIsLetGoOfAloneAndRefusesEveryOtherMember)
{
    const TempFolder work;
    const std::string templatePath = TemplateCopy(work);
    ISheltra *first = nullptr;
    std::thread([&] {
        EXPECT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                                   reinterpret_cast<void **>(&first)),
                  S_OK);
        if (first) {
            EXPECT_EQ(OpenPage(first, templatePath, 100001), S_OK);
        }
    }).join();
    ASSERT_NE(first, nullptr);

    Control second;
    ASSERT_EQ(OpenPage(second.p, templatePath, 100002), S_OK);
    LONG number = -1;
    EXPECT_EQ(first->get_ErrorNo(&number), Failure(224));
    EXPECT_EQ(number, -1);
    IErrorInfo *info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    BSTR text = nullptr;
    info->GetDescription(&text);
    EXPECT_NE(Utf8FromBstr(text).find("スレッド"), std::string::npos) << Utf8FromBstr(text);
    SysFreeString(text);
    info->Release();
    EXPECT_EQ(first->PageEnd(), Failure(224));
    Ref<IPerPropertyBrowsing> browsing;
    ASSERT_EQ(first->QueryInterface(IID_IPerPropertyBrowsing, reinterpret_cast<void **>(&browsing)), S_OK);
    BSTR shown = nullptr;
    EXPECT_EQ(browsing->GetDisplayString(102, &shown), RPC_E_WRONG_THREAD);
    EXPECT_EQ(shown, nullptr);
    browsing.p->Release();
    browsing.p = nullptr;

    EXPECT_EQ(first->Release(), 0u);
    const std::string book = (work / "second.xls").string();
    EXPECT_EQ(second->PageEnd(), S_OK) << second.ErrorNo();
    EXPECT_EQ(second->OutFile(const_cast<char *>(book.c_str()), 97), S_OK) << second.ErrorNo();
    EXPECT_EQ(TagsOf(book), std::vector<int>{100002});
}

// The facade a control lends (GetXlsObject) is its thread's as the control is: a worker's control's
// facade that made a book there, called on another thread once the worker has ended, changes
// nothing of that thread's books (its book's place in the worker's table may be the place of a
// page book of a control made on the calling thread) and fails with errOtherThread in that
// thread's error information, as the control's own members do.
TEST(Threads, AFacadeLentByAControlOfAnotherThreadLeavesThisThreadsPageWhole)
{
    const TempFolder work;
    const std::string templatePath = TemplateCopy(work);
    ISheltra *first = nullptr;
    IXlsObject *facade = nullptr;
    std::thread([&] {
        EXPECT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                                   reinterpret_cast<void **>(&first)),
                  S_OK);
        if (first && first->GetXlsObject(&facade) == S_OK) {
            std::string book = (work / "first.xls").string();
            EXPECT_EQ(facade->CreateBook(book.data(), 97, 1), 0);
        }
    }).join();
    ASSERT_NE(facade, nullptr);

    Control second;
    ASSERT_EQ(OpenPage(second.p, templatePath, 100002), S_OK);
    EXPECT_EQ(facade->CloseBook(0), Failure(224));
    const std::string description = TakeErrorDescription();
    EXPECT_NE(description.find("スレッド"), std::string::npos) << description;
    const std::string book = (work / "second.xls").string();
    EXPECT_EQ(second->PageEnd(), S_OK) << second.ErrorNo();
    EXPECT_EQ(second->OutFile(const_cast<char *>(book.c_str()), 97), S_OK) << second.ErrorNo();
    EXPECT_EQ(TagsOf(book), std::vector<int>{100002});
    EXPECT_EQ(first->Release(), 0u);
}

// The faces a control lends without a reference: its view and its workbook facade.
struct LentFaces {
    template <class I>
    static constexpr bool kHolds = std::is_same_v<I, IXlsView> || std::is_same_v<I, IXlsObject>;
    IXlsView *view = nullptr;
    IXlsObject *facade = nullptr;
    explicit LentFaces(ISheltra *c)
    {
        c->GetXlsView(&view);
        c->GetXlsObject(&facade);
    }
    template <class I> I *Of()
    {
        if constexpr (std::is_same_v<I, IXlsView>)
            return view;
        else
            return facade;
    }
};

// What a host reads of the view's settings, the facade's current cell and the error number.
std::vector<std::string> Readings(ISheltra *c, const LentFaces &lent)
{
    std::vector<std::string> read;
    for (const auto get :
         {&IXlsView::GetPage, &IXlsView::GetAllPage, &IXlsView::GetDspInvalidArea,
          &IXlsView::GetDspMarginArea, &IXlsView::GetPrintQuality, &IXlsView::GetColorMode,
          &IXlsView::GetDuplex, &IXlsView::GetSaveEnable, &IXlsView::GetPrintEnable,
          &IXlsView::GetSaveVersion, &IXlsView::GetPrintType, &IXlsView::GetViewMinimizeBox}) {
        LONG value = -1;
        (lent.view->*get)(&value);
        read.push_back(std::to_string(value));
    }
    for (const auto get : {&IXlsView::GetCaption, &IXlsView::GetSaveName}) {
        BSTR text = nullptr;
        (lent.view->*get)(&text);
        read.push_back(Utf8FromBstr(text));
        SysFreeString(text);
    }
    char printer[256] = {};
    lent.view->GetPrinterName(printer);
    read.emplace_back(printer);
    LONG zoom = -1, x = -1, y = -1, error = -1;
    c->GetViewZoom(&zoom);
    lent.facade->GetCurrentPos(&x, &y);
    lent.facade->GetErrorNo(&error);
    for (const LONG value : {zoom, x, y, error})
        read.push_back(std::to_string(value));
    return read;
}

// Every member of the view and of the facade a control lends, called on another thread than the
// control's, fails with errOtherThread and changes nothing: the view's settings, the facade's cell
// and error number read the same on the control's thread, whose open page ends and saves whole.
TEST(Threads, EveryMemberOfTheLentViewAndFacadeRefusesAnotherThread)
{
    const TempFolder work;
    Control c;
    ASSERT_EQ(OpenPage(c.p, TemplateCopy(work), 100001), S_OK);
    const LentFaces lent(c.p);
    ASSERT_NE(lent.view, nullptr);
    ASSERT_NE(lent.facade, nullptr);
    const std::vector<std::string> before = Readings(c.p, lent);

    std::vector<std::pair<std::string, HRESULT>> answers;
    std::thread([&] {
        LentFaces faces = lent;
        for (const every_member::MemberRow<LentFaces> &row : every_member::EveryMemberOf<LentFaces>()) {
            every_member::Arguments arguments;
            answers.emplace_back(row.name, row.call(faces, arguments));
        }
    }).join();

    std::set<std::string> driven;
    for (const auto &[name, answer] : answers) {
        driven.insert(name.substr(0, name.find('.')));
        EXPECT_EQ(answer, Failure(224)) << name;
    }
    EXPECT_EQ(driven, (std::set<std::string>{"IXlsView", "IXlsObject"}));
    EXPECT_EQ(Readings(c.p, lent), before);
    const std::string book = (work / "book.xls").string();
    EXPECT_EQ(c->PageEnd(), S_OK) << c.ErrorNo();
    EXPECT_EQ(c->OutFile(const_cast<char *>(book.c_str()), 97), S_OK) << c.ErrorNo();
    EXPECT_EQ(TagsOf(book), std::vector<int>{100001});
}

} // namespace
