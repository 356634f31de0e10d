// What the report tests share: the control created by class identifier as a host creates it, the
// failure codes it answers with, its temporary files and the outside readers of its pages.
#pragma once

#include "engine/control/typelib/Sheltra.h"
#include "platform/com/com.h"
#include "platform/gdi/paperpicture.h"
#include "platform/gdi/picture.h"
#include "platform/win/winqt.h"
#include "tests/support/TempFolder.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

namespace reporttest
{

namespace fs = std::filesystem;

struct Control {
    ISheltra *p = nullptr;
    Control()
    {
        EXPECT_EQ(CoCreateInstance(CLSID_Sheltra, nullptr, CLSCTX_INPROC_SERVER, IID_ISheltra,
                                   reinterpret_cast<void **>(&p)),
                  S_OK);
    }
    ~Control()
    {
        if (p)
            p->Release();
    }
    ISheltra *operator->() const { return p; }
    LONG ErrorNo() const
    {
        LONG n = -1;
        p->get_ErrorNo(&n);
        return n;
    }
    std::string ErrorMessage() const
    {
        BSTR text = nullptr;
        p->get_ErrorMessage(&text);
        std::string utf8 = Utf8FromBstr(text);
        SysFreeString(text);
        return utf8;
    }
};

template <class I> struct Ref {
    I *p = nullptr;
    ~Ref()
    {
        if (p)
            p->Release();
    }
    I *operator->() const { return p; }
    I **operator&() { return &p; }
};

constexpr HRESULT Failure(ULONG n)
{
    return static_cast<HRESULT>(0xA0000000u | n);
}

// The temporary files in the private folder; the engine's lock files stay there for good (the
// mutex's appears at its first use), so they are no leftovers.
inline std::set<std::string> TempFiles()
{
    std::set<std::string> names;
    const char *dir = std::getenv("SHELTRA_TEMP_DIR");
    std::error_code ec;
    if (dir)
        for (const auto &entry : fs::directory_iterator(dir, ec))
            if (entry.path().extension() != ".lock")
                names.insert(entry.path().string());
    return names;
}

// Out.DoPrint: the pages (nothing: all of them) of the report under `name`.
inline HRESULT DoPrint(Control &c, const char *name, const char *pages, LONG copies)
{
    Ref<IXlsOut> out;
    c->get_Out(&out);
    VariantHolder n(MakeVariant(name));
    VariantHolder p(pages ? MakeVariant(pages) : MakeMissingArg());
    return out->DoPrint(n.get(), p.get(), MakeVariant(copies));
}

inline std::string RunCommand(const std::string &command)
{
    std::string out;
    if (FILE *pipe = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
            out.append(buffer, n);
        ::pclose(pipe);
    }
    return out;
}

// An outside reading of a saved book's picture store (tests/tools/check_pictures.py): a line with
// the number of entries and the picture objects of each sheet, then for each file of `photographs`
// how many entries hold its bytes.
inline std::string PictureStoreOf(const std::string &book, const std::vector<std::string> &photographs)
{
    const std::string script = "import sys\n"
                               "sys.path.insert(0, sys.argv[1])\n"
                               "import check_pictures as p\n"
                               "store, objects = p.outside_pictures(sys.argv[2])\n"
                               "print(len(store), objects)\n"
                               "for f in sys.argv[3:]:\n"
                               "    b = open(f, 'rb').read()\n"
                               "    print(sum(1 for e in store if b in e), end=' ')\n";
    std::string command =
        "/usr/bin/python3 -c \"" + script + "\" '" KESMAR_SOURCE_DIR "/tests/tools' '" + book + "'";
    for (const std::string &photograph : photographs)
        command += " '" + photograph + "'";
    return RunCommand(command + " 2>&1");
}

inline bool HaveXlrd()
{
    return std::system("/usr/bin/python3 -c 'import xlrd' 2>/dev/null") == 0;
}

inline BSTR B(const char *utf8)
{
    return BstrFromUtf8(utf8);
}

inline std::string TemplateCopy(const TempFolder &work)
{
    const fs::path copy = work / "Morlake.xls";
    fs::copy_file(fs::path(KESMAR_SOURCE_DIR) / "main/printing/template/Morlake.xls", copy);
    return copy.string();
}

// Starts the control's output from a copy of the ledger template in `work`.
inline HRESULT StartFromTemplate(Control &c, const TempFolder &work)
{
    BSTR name = B(TemplateCopy(work).c_str());
    c->put_FileName(name);
    SysFreeString(name);
    return c->StartFile();
}

// The photograph file at `path` as the picture object a host hands the canvas: it keeps the
// file's JPEG bytes.
inline HRESULT PhotographObject(const std::string &path, IDispatch **object)
{
    return gdi::CreatePictureObject(gdi::PictureFromPaper(imaging::LoadForPaper(path)), IID_IDispatch,
                                    reinterpret_cast<void **>(object));
}

// Draws the photograph at `path` at the variable or cell `target` of the open page, `width` x
// `height` mm from its corner.
inline HRESULT DrawPhotograph(ISheltra *c, const std::string &target, const std::string &path, double width,
                              double height)
{
    Ref<IXlsCell> cell;
    BSTR name = B(target.c_str());
    HRESULT r = c->get_Cell(name, MakeMissingArg(), MakeMissingArg(), &cell);
    SysFreeString(name);
    if (FAILED(r))
        return r;
    Ref<IXlsCanvas> canvas;
    if (FAILED(r = cell->get_Canvas(&canvas)))
        return r;
    Ref<IDispatch> picture;
    if (FAILED(r = PhotographObject(path, &picture)))
        return r;
    const VARIANT missing = MakeMissingArg();
    return canvas->Draw(picture.p, MakeVariant(0.5), MakeVariant(0.5), MakeVariant(width),
                        MakeVariant(height), missing, missing, missing);
}

} // namespace reporttest
