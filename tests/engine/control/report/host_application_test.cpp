// A COM host without an application of its own that fetches the control's class factory on a
// worker thread, which then ends, and makes the control with it on the main thread: the engine
// makes its application there, and the control's windows are answered as where nobody sees them
// (this host has no display), never an end of the host.
#include "tests/engine/control/report/ReportTesting.h"

#include <cstdio>
#include <thread>

namespace
{

using namespace reporttest;

// The story in a process of its own, where the library was never entered before: its exit status
// is the number of things that went wrong, each said on stderr.
int ControlOfAFactoryFetchedOnAnEndedThread()
{
    int wrong = 0;
    const auto expect = [&](bool holds, const char *what) {
        if (!holds) {
            std::fprintf(stderr, "wrong: %s\n", what);
            ++wrong;
        }
    };
    IClassFactory *factory = nullptr;
    std::thread([&] {
        CoGetClassObject(CLSID_Sheltra, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                         reinterpret_cast<void **>(&factory));
    }).join();
    if (!factory) {
        expect(false, "no class factory on the worker");
        return wrong;
    }
    ISheltra *c = nullptr;
    expect(factory->CreateInstance(nullptr, IID_ISheltra, reinterpret_cast<void **>(&c)) == S_OK,
           "no control on the main thread");
    factory->Release();
    if (!c)
        return wrong;
    Ref<IXlsPage> page;
    BSTR sheet = B("held"), range = B("1");
    expect(c->StartCreate(97) == S_OK && c->get_Page(&page) == S_OK && page->Begin(sheet, range) == S_OK &&
               page->End() == S_OK,
           "no page");
    SysFreeString(sheet);
    SysFreeString(range);
    expect(c->About() == S_OK, "the box nobody sees is not answered");
    expect(c->OutPreView(0, 0, 640, 480, 100) == Failure(206), "the preview nobody sees is not refused");
    c->Release();
    return wrong;
}

TEST(HostApplicationDeathTest, AControlMadeOnTheMainThreadByAFactoryFetchedOnAnEndedThread)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(ControlOfAFactoryFetchedOnAnEndedThread()), ::testing::ExitedWithCode(0), "");
}

} // namespace
