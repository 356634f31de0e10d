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
