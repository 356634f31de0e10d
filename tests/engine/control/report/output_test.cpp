// The output steps: the state table and its failures, the file versions Start.Create makes, the
// pages made from the ledger template read back by xlrd, and the printers' forms the loaded
// library finds. Nothing of the control's temporary files is left after its release.
#include "engine/flat/sheltra_flat.h"
#include "platform/registry/registry.h"
#include "tests/engine/control/report/ReportTesting.h"
#include "tests/support/LibreOffice.h"
#include "tests/support/ScopedEnv.h"

#include <dlfcn.h>

#include <fstream>
#include <iterator>
#include <map>
#include <tuple>
#include <vector>

// The resources of this program as a module offers them to StartEmbed: the table it exports
// under the name the engine looks up (the link exports it: CMakeLists.txt).
extern "C" __attribute__((visibility("default"))) SHELTRA_RESOURCE_TABLE SheltraResources;
SHELTRA_RESOURCE_TABLE SheltraResources = {nullptr, 0};

namespace
{

using namespace reporttest;

TEST(Output, StateAndFailureTable)
{
    // No print service answers, so the view has no printer whatever this machine has.
    const ScopedEnv noPrintService("CUPS_SERVER", "/nonexistent/cups.sock");
    const TempFolder work;
    const std::set<std::string> before = TempFiles();
    {
        Control c;
        // Before any start member: nothing to open.
        EXPECT_EQ(c->PageEnd(), Failure(204));
        char sheet[] = "台帳", page[] = "1";
        EXPECT_NE(c->PageBegin(sheet, page), S_OK);
        Ref<IXlsOut> out;
        // Out with nothing started: 207, and the object all the same.
        EXPECT_EQ(c->get_Out(&out), Failure(207));
        ASSERT_NE(out.p, nullptr);
        EXPECT_EQ(c.ErrorNo(), 207);

        const std::string tmpl = TemplateCopy(work);
        BSTR name = B(tmpl.c_str());
        c->put_FileName(name);
        SysFreeString(name);
        EXPECT_EQ(c->StartFile(), S_OK);
        std::string cp932Sheet = "\x91\xe4\x92\xa0"; // 台帳
        char pages[] = "1-2";
        ASSERT_EQ(c->PageBegin(cp932Sheet.data(), pages), S_OK);
        EXPECT_EQ(c->PageBegin(cp932Sheet.data(), pages), Failure(204));
        EXPECT_EQ(c->PageEnd(), S_OK);
        // An unknown sheet: 205, and nothing is left open.
        char unknown[] = "NoSuchSheet";
        EXPECT_EQ(c->PageBegin(unknown, pages), Failure(205));
        EXPECT_EQ(c->PageEnd(), Failure(204));
        // Outputs: the view has no printer; the workbook is saved by the engine's own spreadsheet
        // application, which needs none.
        EXPECT_EQ(c->OutPreView(0, 0, 640, 480, 100), Failure(213));
        EXPECT_EQ(c->OutDoPrint(nullptr, nullptr, 0), Failure(213));
        const std::string target = (work.path() / "out.xls").string();
        EXPECT_EQ(c->OutFile(const_cast<char *>(target.c_str()), 0), S_OK);
        EXPECT_TRUE(fs::exists(target));
        // On a computer whose registry names an application that is not there, a workbook not
        // yet made cannot be: 202 and its message.
        const std::string absentTarget = (work.path() / "absent.xls").string();
        const std::string registryFile = std::getenv("KESMAR_REGISTRY") ? std::getenv("KESMAR_REGISTRY") : "";
        ::setenv("KESMAR_REGISTRY", (work.path() / "registry-with-a-missing-application").c_str(), 1);
        const std::string application = "{00024500-0000-0000-C000-000000000046}";
        registry::SetValue(registry::Hive::ClassesRoot, "Excel.Application\\CLSID", "", application);
        registry::SetValue(registry::Hive::ClassesRoot, "CLSID\\" + application + "\\InprocServer32", "",
                           (work.path() / "gone" / "libExcel.so").string());
        EXPECT_EQ(c->OutFile(const_cast<char *>(absentTarget.c_str()), 95), Failure(202));
        EXPECT_EQ(c.ErrorMessage(), "Excelオブジェクトが見つかりません");
        ::setenv("KESMAR_REGISTRY", registryFile.c_str(), 1);
        EXPECT_FALSE(fs::exists(absentTarget));
        VARIANT_BOOL printing = 1;
        EXPECT_EQ(c->OutGetIsPrint(&printing), S_OK);
        EXPECT_EQ(printing, 0);
        EXPECT_EQ(c->OutCancel(), S_OK);
        EXPECT_EQ(c->OutFile(const_cast<char *>(target.c_str()), 0), Failure(207));
        // The embedded template does not exist yet.
        EXPECT_EQ(c->StartEmbed(0, nullptr), Failure(201));
        // Start.Create with a text Version reports 209.
        Ref<IXlsStart> start;
        c->get_Start(&start);
        VariantHolder text(MakeVariant("97"));
        EXPECT_EQ(start->Create(text.get()), Failure(209));
        EXPECT_EQ(start->Create(MakeMissingArg()), S_OK);
        LONG type = 0;
        char newSheet[] = "New";
        ASSERT_EQ(c->PageBegin(newSheet, pages), S_OK);
        c->GetFileType(&type);
        EXPECT_EQ(type, 97);
        // Out closes the open page; StartFile was made, so it succeeds.
        Ref<IXlsOut> out2;
        EXPECT_EQ(c->get_Out(&out2), S_OK);
        EXPECT_EQ(c->PageEnd(), Failure(204));
    }
    // Nothing of the control's temporary files is left.
    EXPECT_EQ(TempFiles(), before);
}

TEST(Output, StartCreateVersions)
{
    const TempFolder work;
    Control c;
    std::vector<std::string> copies;
    for (auto [given, made] : {std::pair{95, 95}, {97, 97}, {2000, 2000}, {2002, 2002}, {0, 2000}}) {
        ASSERT_EQ(c->StartCreate(given), S_OK);
        const std::set<std::string> before = TempFiles();
        char sheet[] = "S", page[] = "1";
        ASSERT_EQ(c->PageBegin(sheet, page), S_OK) << given;
        LONG type = 0;
        c->GetFileType(&type);
        EXPECT_EQ(type, made) << given;
        IXlsCell *cell = nullptr;
        BSTR b2 = B("B2");
        c->get_Cell(b2, MakeMissingArg(), MakeMissingArg(), &cell);
        SysFreeString(b2);
        VariantHolder value(MakeVariant("版"));
        EXPECT_EQ(cell->put_Value(value.get()), S_OK);
        cell->Release();
        EXPECT_EQ(c->PageEnd(), S_OK);
        for (const std::string &file : TempFiles())
            if (!before.count(file)) {
                copies.push_back((work.path() / (std::to_string(given) + ".xls")).string());
                fs::copy_file(file, copies.back());
            }
    }
    if (!HaveXlrd())
        return;
    std::string command = "/usr/bin/python3 -c \"import sys, xlrd\n"
                          "for p in sys.argv[1:]:\n"
                          "    b = xlrd.open_workbook(p); s = b.sheet_by_index(0)\n"
                          "    print(b.biff_version, s.name, s.cell_value(1, 1))\"";
    for (const std::string &copy : copies)
        command += " '" + copy + "'";
    EXPECT_EQ(RunCommand(command + " 2>&1"), "70 S 版\n80 S 版\n80 S 版\n80 S 版\n80 S 版\n");
}

// StartEmbed's hInst is a module handle: a loaded module's (this program's, which exports its
// resource table) is looked up; any other value, a table's own address included, is refused with
// 201 without being read through.
TEST(Output, StartEmbedTakesALoadedModulesTemplateAndRefusesAnyOtherHandle)
{
    std::ifstream in(std::string(KESMAR_SOURCE_DIR) + "/main/printing/template/Morlake.xls",
                     std::ios::binary);
    const std::string book((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GT(book.size(), 1000u);
    const SHELTRA_RESOURCE entries[] = {{"EXCEL", 0, "\x91\xe4\x92\xa0", book.data(), book.size()}}; // 台帳
    SheltraResources = {entries, 1};
    void *program = ::dlopen(nullptr, RTLD_LAZY);
    void *c_library = ::dlopen("libc.so.6", RTLD_LAZY | RTLD_NOLOAD);
    ASSERT_NE(c_library, nullptr);
    std::u16string ledger = u"台帳";
    {
        Control c;
        const std::vector<std::pair<const char *, HANDLE_PTR>> refused = {
            {"-1", -1},
            {"1", 1},
            {"a module without a resource table", reinterpret_cast<HANDLE_PTR>(c_library)},
            {"the address of a resource table", reinterpret_cast<HANDLE_PTR>(&SheltraResources)},
        };
        for (const auto &[what, module] : refused) {
            EXPECT_EQ(c->StartEmbed(module, ledger.data()), Failure(201)) << what;
            EXPECT_EQ(c.ErrorNo(), 201) << what;
        }
        EXPECT_EQ(c->StartEmbed(reinterpret_cast<HANDLE_PTR>(program), ledger.data()), S_OK);
        char sheet[] = "\x91\xe4\x92\xa0", page[] = "1"; // 台帳
        EXPECT_EQ(c->PageBegin(sheet, page), S_OK);
        EXPECT_EQ(c->PageEnd(), S_OK);
    }
    ::dlclose(c_library);
    ::dlclose(program);
    SheltraResources = {nullptr, 0};
}

// Texts and numbers through Cell and Value, attributes, page setup, read back by xlrd.
TEST(Output, PagesFromTheTemplateReadBackByXlrd)
{
    if (!HaveXlrd())
        GTEST_SKIP() << "xlrd is not installed";
    const TempFolder work;
    Control c;
    const std::string tmpl = TemplateCopy(work);
    BSTR name = B(tmpl.c_str());
    c->put_FileName(name);
    SysFreeString(name);
    DispatchDriver driver(c.p);
    VariantHolder start;
    ASSERT_EQ(driver.Get("Start", &start), S_OK);
    DispatchDriver starter(start.get().pdispVal);
    ASSERT_EQ(starter.Call("File"), S_OK);
    VariantHolder pageObject;
    ASSERT_EQ(driver.Get("Page", &pageObject), S_OK);
    IXlsPage *page = nullptr;
    pageObject.get().pdispVal->QueryInterface(IID_IXlsPage, reinterpret_cast<void **>(&page));
    ASSERT_NE(page, nullptr);

    const std::set<std::string> before = TempFiles();
    BSTR sheetName = B("台帳"), pages = B("1");
    ASSERT_EQ(page->Begin(sheetName, pages), S_OK);
    SysFreeString(sheetName);
    SysFreeString(pages);

    auto cell = [&](const char *target, const VARIANT &value, LONG dx = 0, LONG dy = 0) {
        VariantHolder result;
        VariantHolder t(MakeVariant(target));
        std::vector<VARIANT> args{t.get()};
        if (dx || dy) {
            args.push_back(MakeVariant(dx));
            args.push_back(MakeVariant(dy));
        }
        EXPECT_EQ(driver.Get("Cell", &result, args), S_OK) << target;
        IXlsCell *object = nullptr;
        result.get().pdispVal->QueryInterface(IID_IXlsCell, reinterpret_cast<void **>(&object));
        const HRESULT hr = object->put_Value(value);
        object->Release();
        return hr;
    };
    VariantHolder sekou(MakeVariant("東京都新宿区　工事"));
    EXPECT_EQ(cell("**sekou", sekou.get()), S_OK);
    VariantHolder genba(MakeVariant("現場"));
    EXPECT_EQ(cell("**genba", genba.get(), 0, 1), S_OK); // one row down: B3
    EXPECT_EQ(cell("E5", MakeVariant(LONG(42))), S_OK);
    EXPECT_EQ(cell("e6", MakeVariant(2.5)), S_OK);
    VariantHolder formula(MakeVariant("=E5*2"));
    EXPECT_EQ(cell("$E$7", formula.get()), S_OK);
    EXPECT_EQ(cell("F2:G3", MakeVariant(LONG(7))), S_OK);
    EXPECT_EQ(cell("F8", MakeVariantBool(true)), S_OK);
    VariantHolder unknownName(MakeVariant("x"));
    EXPECT_EQ(cell("NOSUCHNAME", unknownName.get()), Failure(32));
    VariantHolder notCp932(MakeVariant("a\xF0\x9F\x98\x80z")); // an emoji: written as "?"
    EXPECT_EQ(cell("F9", notCp932.get()), S_OK);

    // Break, attributes and a merge.
    IXlsCell *cellObject = nullptr;
    BSTR target = B("C21");
    ASSERT_EQ(c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cellObject), S_OK);
    SysFreeString(target);
    EXPECT_EQ(cellObject->put_Break(VARIANT_TRUE), S_OK);
    cellObject->Release();
    target = B("H2:I3");
    ASSERT_EQ(c->get_Cell(target, MakeMissingArg(), MakeMissingArg(), &cellObject), S_OK);
    SysFreeString(target);
    IXlsAttr *attr = nullptr;
    ASSERT_EQ(cellObject->get_Attr(&attr), S_OK);
    BSTR font = B("ＭＳ 明朝");
    EXPECT_EQ(attr->put_FontName(font), S_OK);
    SysFreeString(font);
    EXPECT_EQ(attr->put_FontPoint(14), S_OK);
    EXPECT_EQ(attr->put_FontStyle(xsBold), S_OK);
    EXPECT_EQ(attr->put_Joint(VARIANT_TRUE), S_OK);
    EXPECT_EQ(attr->put_Box(MakeMissingArg(), static_cast<ENUM_LINESTYLE>(lsThick + lcBlue)), S_OK);
    VariantHolder badType(MakeVariant("1"));
    EXPECT_EQ(attr->put_Box(badType.get(), lsNormal), Failure(209));
    attr->Release();
    cellObject->Release();

    // Page setup through Page.Attr.
    IXlsPageAttr *setup = nullptr;
    ASSERT_EQ(page->get_Attr(&setup), S_OK);
    EXPECT_EQ(setup->Size(MakeVariant(LONG(0)), MakeMissingArg(), MakeVariant(LONG(8))), S_OK);
    EXPECT_EQ(setup->Margin(MakeMissingArg(), MakeMissingArg(), MakeVariant(LONG(30)), MakeMissingArg(),
                            MakeMissingArg(), MakeMissingArg()),
              S_OK);
    VariantHolder centre(MakeVariant("写真台帳"));
    EXPECT_EQ(setup->Header(MakeMissingArg(), centre.get(), MakeMissingArg()), S_OK);
    VariantHolder right(MakeVariant("&P"));
    EXPECT_EQ(setup->Footer(MakeMissingArg(), MakeMissingArg(), right.get()), S_OK);
    EXPECT_EQ(setup->put_Center(pcHorz), S_OK);
    setup->Release();

    // The page's workbook is written at End; read it while the control still holds it.
    ASSERT_EQ(page->End(), S_OK);
    // The template's other sheet makes a page too.
    const std::set<std::string> firstDone = TempFiles();
    BSTR other = B("罫線なし"), onePage = B("1");
    ASSERT_EQ(page->Begin(other, onePage), S_OK);
    SysFreeString(other);
    SysFreeString(onePage);
    EXPECT_EQ(cell("**sekou", sekou.get()), S_OK);
    ASSERT_EQ(page->End(), S_OK);
    std::string secondPage;
    for (const std::string &file : TempFiles())
        if (!firstDone.count(file))
            secondPage = file;
    ASSERT_FALSE(secondPage.empty());
    std::vector<std::string> made;
    for (const std::string &file : firstDone)
        if (!before.count(file))
            made.push_back(file);
    ASSERT_EQ(made.size(), 1u);
    EXPECT_EQ(
        RunCommand(
            "/usr/bin/python3 -c \"import sys, xlrd; s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(1); "
            "print(s.cell_value(1, 0))\" '" +
            secondPage + "'"),
        "東京都新宿区　工事\n");
    const std::string script =
        "import sys, xlrd\n"
        "b = xlrd.open_workbook(sys.argv[1], formatting_info=True)\n"
        "s = b.sheet_by_name(u'\\u53f0\\u5e33')\n"
        "v = lambda r, c: s.cell_value(r, c)\n"
        "print(v(1,0)); print(v(2,1)); print(v(1,1)); print(v(4,4)); print(v(5,4)); print(v(6,4))\n"
        "print(v(1,5), v(2,6), v(7,5)); print(v(8,5))\n"
        "print(sorted(s.merged_cells)); print(s.rowinfo_map and 0 or '', s.horizontal_page_breaks, "
        "s.vertical_page_breaks)\n"
        "f = b.font_list[b.xf_list[s.cell_xf_index(1,7)].font_index]\n"
        "print(f.name, f.height, f.bold)\n";
    std::ofstream(work.path() / "read.py") << script;
    const std::string text =
        RunCommand("/usr/bin/python3 '" + (work.path() / "read.py").string() + "' '" + made[0] + "' 2>&1");
    std::istringstream lines(text);
    std::vector<std::string> got;
    for (std::string line; std::getline(lines, line);)
        got.push_back(line);
    ASSERT_GE(got.size(), 11u) << text;
    EXPECT_EQ(got[0], "東京都新宿区　工事");
    EXPECT_EQ(got[1], "現場");
    EXPECT_EQ(got[2], ""); // the variable's own place is cleared: the value went one row down
    EXPECT_EQ(got[3], "42.0");
    EXPECT_EQ(got[4], "2.5");
    EXPECT_EQ(got[5], "0.0"); // a formula: xlrd reads the result the engine leaves for Excel
    EXPECT_EQ(got[6], "7.0 7.0 -1.0");
    EXPECT_EQ(got[7], "a?z");
    EXPECT_NE(got[8].find("(1, 3, 7, 9)"), std::string::npos) << got[8];
    EXPECT_NE(got[9].find("[(20, 0, 255)]"), std::string::npos) << got[9];
    EXPECT_NE(got[9].find("[(2, 0, 65535)]"), std::string::npos) << got[9];
    EXPECT_EQ(got[10], "ＭＳ 明朝 280 1");
    page->Release();

    // LibreOffice reads the cells and the page setup (flat ODF).
    if (std::system("command -v soffice >/dev/null 2>&1") == 0) {
        fs::copy_file(made[0], work.path() / "page.xls");
        ASSERT_TRUE(ConvertWithLibreOffice(work.path(), {"page.xls"}, "fods", {.ipaFaces = false}));
        std::ifstream in(work.path() / "page.fods");
        const std::string fods((std::istreambuf_iterator<char>(in)), {});
        ASSERT_FALSE(fods.empty()) << "LibreOffice converted nothing";
        EXPECT_NE(fods.find("東京都新宿区　工事"), std::string::npos);
        EXPECT_NE(fods.find("style:print-orientation=\"landscape\""), std::string::npos);
        EXPECT_NE(fods.find("style:table-centering=\"horizontal\""), std::string::npos);
        EXPECT_NE(fods.find("写真台帳"), std::string::npos);
        // (The margins are read back through the facade below: LibreOffice folds the header into them.)
        EXPECT_TRUE(fods.find("fo:page-width=\"42cm\"") != std::string::npos ||
                    fods.find("fo:page-width=\"16.5354in\"") != std::string::npos);
    }

    // The page setup, read back through the control's own facade.
    IXlsObject *facade = nullptr;
    c->GetXlsObject(&facade);
    ASSERT_EQ(facade->ReadBook(made[0].data()), 0);
    char sheetText[] = "\x91\xe4\x92\xa0";
    LONG index = -1;
    ASSERT_EQ(facade->GetSheetNo(sheetText, &index), 0);
    facade->SheetNo(index);
    int paper = 0, scale = 0, orientation = 0;
    facade->GetPageMode2(&paper, &scale, &orientation);
    EXPECT_EQ(std::tuple(paper, orientation), std::tuple(8, 0));
    RECT margins{};
    SHORT header = 0, footer = 0;
    facade->GetMargin(&margins, &header, &footer);
    EXPECT_EQ(margins.top, 30);
    char head[513], foot[513];
    facade->GetHeadFoot(head, foot);
    EXPECT_EQ(std::string(head), "&C\x8e\xca\x90\x5e\x91\xe4\x92\xa0"); // 写真台帳
    EXPECT_EQ(std::string(foot), "&R&P");
    int centred = -1;
    facade->GetSheetMode(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &centred);
    EXPECT_EQ(centred, 1);
    EXPECT_EQ(facade->CloseBook(0), 0);
}

// Loading the library is enough for the engine inside it to know the printers: this process
// never installs the print layer's hooks itself.
TEST(Printer, TheLoadedLibraryFindsTheQueuesForms)
{
    if (std::getenv("KESMAR_NO_PRINT_SERVICE") ||
        RunCommand("lpstat -d 2>/dev/null").find(": PDF") == std::string::npos)
        GTEST_SKIP() << "no cups-pdf queue";
    const TempFolder work;
    Control c;
    IXlsObject *facade = nullptr;
    c->GetXlsObject(&facade);
    const std::string path = (work.path() / "a4.xls").string();
    ASSERT_EQ(facade->CreateBook(const_cast<char *>(path.c_str()), 97, 1), 0);
    char form[] = "A4", printer[] = "PDF";
    ASSERT_EQ(facade->SetPaperSize(2970, 2100, form, printer), 0);
    ASSERT_EQ(facade->CloseBook(1), 0);
    ASSERT_EQ(facade->ReadBook(const_cast<char *>(path.c_str())), 0);
    int paper = 0, scale = 0, orientation = 0;
    facade->GetPageMode2(&paper, &scale, &orientation);
    EXPECT_EQ(paper, 9) << "the form's position in the queue's form list";
    LONG length = 0, width = 0;
    char name[65] = {};
    facade->GetPaperSize(&length, &width, name);
    EXPECT_STREQ(name, "A4");
    EXPECT_EQ(facade->CloseBook(0), 0);
}

} // namespace
