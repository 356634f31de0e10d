// One side of a control's persisted stream, in a process of its own:
//   persist_tool save WORKBOOK STREAM          saves a control whose EmbedName is WORKBOOK
//   persist_tool load STREAM COPY SHEET PAGE   loads it, copies its template copy to COPY, starts a
//                                             page of SHEET (UTF-8) from it and copies that to PAGE
// Prints "ok" when every step succeeded.
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "platform/text/text.h"

#include <QApplication>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using namespace sheltra;

namespace
{

int Fail(const char *step)
{
    std::printf("failed: %s\n", step);
    return 1;
}

// The largest file of the engine's temporary folder but the template copy: the page workbook.
std::string LargestPage(const std::string &exclude)
{
    std::string best;
    std::uintmax_t size = 0;
    std::error_code ec;
    for (const auto &entry : fs::directory_iterator(std::getenv("SHELTRA_TEMP_DIR"), ec))
        if (entry.is_regular_file() && entry.path() != exclude && entry.file_size() > size) {
            size = entry.file_size();
            best = entry.path().string();
        }
    return best;
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    ISheltra *c = nullptr;
    if (argc < 4 || SheltraControl::Create(IID_ISheltra, reinterpret_cast<void **>(&c)) != S_OK)
        return Fail("arguments");
    IControlEmbedding *e = nullptr;
    c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&e));
    int rc = 0;
    const std::string mode = argv[1];
    if (mode == "save") {
        e->InitNew();
        BSTR name = BstrFromUtf8(argv[2]);
        c->put_EmbedName(name);
        SysFreeString(name);
        std::uint8_t *bytes = nullptr;
        ULONG size = 0;
        if (e->Save(&bytes, &size) != S_OK)
            rc = Fail("save");
        else
            std::ofstream(argv[3], std::ios::binary).write(reinterpret_cast<const char *>(bytes), size);
        CoTaskMemFree(bytes);
    } else if (mode == "load" && argc >= 6) {
        std::ifstream in(argv[2], std::ios::binary);
        const std::vector<std::uint8_t> stream(std::istreambuf_iterator<char>(in), {});
        char copy[256] = {};
        if (e->Load(stream.data(), static_cast<ULONG>(stream.size())) != S_OK)
            rc = Fail("load");
        static_cast<SheltraControl *>(c)->TemplateKeeper().GetPersistName(copy);
        std::error_code ec;
        if (!rc && !fs::copy_file(copy, argv[3], fs::copy_options::overwrite_existing, ec))
            rc = Fail("copy");
        std::string sheet = text::toCp932(argv[4], true), pages = "1";
        if (!rc && c->StartEmbed(0, nullptr) != S_OK)
            rc = Fail("StartEmbed");
        if (!rc && c->PageBegin(sheet.data(), pages.data()) != S_OK)
            rc = Fail("PageBegin");
        if (!rc && c->PageEnd() != S_OK)
            rc = Fail("PageEnd");
        if (!rc && !fs::copy_file(LargestPage(copy), argv[5], fs::copy_options::overwrite_existing, ec))
            rc = Fail("page copy");
    } else {
        rc = Fail("mode");
    }
    e->Release();
    c->Release();
    if (!rc)
        std::printf("ok\n");
    return rc;
}
