// A host that releases the control from a dialog a member opens: the printer's properties, the
// About box (also the primary verb's), the viewer dialog of a preview and the message box of a save
// whose embedded workbook is missing run the host's code while they are open.
#include "ViewerTesting.h"

#include "engine/control/typelib/ControlModule.h"
#include "engine/flat/FlatFunctions.h"
#include "engine/flat/sheltra_flat.h"
#include "platform/ui/ModalWindow.h"
#include "platform/ui/PrinterProperties.h"
#include "platform/ui/ui.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <QDialog>

#include <cstdint>
#include <functional>
#include <utility>

namespace viewertest
{
namespace
{

// The control's embedding face, borrowed for a call: the host's reference to the control keeps it.
IControlEmbedding *EmbeddingOf(ISheltra *c)
{
    IControlEmbedding *embedding = nullptr;
    c->QueryInterface(IID_IControlEmbedding, reinterpret_cast<void **>(&embedding));
    if (embedding)
        embedding->Release();
    return embedding;
}

// The control's last reference is released from the dialog, each member through the door a host
// calls it by (its vtable, a child's, a plain function): the member finishes with its answer, and
// the control, its children and its view go once it has.
TEST(Release, FromADialogOfAMemberTheMemberFinishesFirst)
{
    SKIP_WITHOUT_PRINTERS();
    const TempFolder config;
    const ScopedEnv configHome("XDG_CONFIG_HOME", config.path().string()); // Resume keeps its geometry
    std::string printer = print::DefaultPrinter();
    struct Case {
        const char *name;
        bool plain; // the host holds a plain handle, which SheltraRelease gives back
        std::function<HRESULT(ISheltra *c, SHELTRA_HANDLE h)> call;
    };
    const Case cases[] = {
        {"SetPrinter", false, [&](ISheltra *c, SHELTRA_HANDLE) { return c->SetPrinter(1, printer.data()); }},
        {"Option.SetPrinter", false,
         [&](ISheltra *c, SHELTRA_HANDLE) {
             IXlsOption *option = nullptr;
             c->get_Option(&option);
             VARIANT_BOOL taken = VARIANT_FALSE;
             VariantHolder name(MakeVariant(printer.c_str()));
             const HRESULT r = option->get_SetPrinter(VARIANT_TRUE, name.get(), &taken);
             option->Release();
             return r;
         }},
        {"SheltraOptionSetPrinter", true,
         [&](ISheltra *, SHELTRA_HANDLE h) {
             return SheltraOptionSetPrinter(h, 1, printer.c_str()) == 1 ? S_OK : E_FAIL;
         }},
        {"About", false, [](ISheltra *c, SHELTRA_HANDLE) { return c->About(); }},
        {"SheltraAbout", true, [](ISheltra *, SHELTRA_HANDLE h) { return HRESULT{SheltraAbout(h)}; }},
        {"OutPreView", false, [](ISheltra *c, SHELTRA_HANDLE) { return c->OutPreView(0, 0, 640, 480, 100); }},
        {"Out.PreView", false,
         [](ISheltra *c, SHELTRA_HANDLE) {
             IXlsOut *out = nullptr;
             c->get_Out(&out);
             const HRESULT r =
                 out->PreView(MakeMissingArg(), MakeMissingArg(), MakeMissingArg(), MakeMissingArg());
             out->Release();
             return r;
         }},
        {"SheltraOutPreView", true,
         [](ISheltra *, SHELTRA_HANDLE h) {
             return SheltraOutPreView(h, -1, -1, -1, -1) == 1 ? S_OK : E_FAIL;
         }},
        {"Resume", false, [](ISheltra *c, SHELTRA_HANDLE) { return c->Resume(); }},
        {"DoVerb", false, [](ISheltra *c, SHELTRA_HANDLE) { return EmbeddingOf(c)->DoVerb(0); }},
        {"Save with its embedded workbook missing", false,
         [](ISheltra *c, SHELTRA_HANDLE) {
             BSTR missing = BstrFromUtf8("/nonexistent/embedded.xls");
             c->put_EmbedName(missing);
             SysFreeString(missing);
             std::uint8_t *bytes = nullptr;
             ULONG size = 0;
             const HRESULT r = EmbeddingOf(c)->Save(&bytes, &size);
             CoTaskMemFree(bytes);
             return r;
         }},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        const long before = Module().LockCount();
        {
            Report r(1);
            ISheltra *c = std::exchange(r.c, nullptr); // the host's one reference
            const SHELTRA_HANDLE h = k.plain ? GiveOutHandle(c) : nullptr;
            int released = 0;
            const auto release = [&] {
                if (released++ == 0)
                    k.plain ? SheltraRelease(h) : c->Release();
            };
            ui::ScopedPrinterPropertiesResponder properties([&](const ui::PrinterPropertiesCall &) {
                release();
                return std::optional<ui::PrinterProperties>();
            });
            ui::ScopedMsgBoxResponder box([&](const ui::MsgBoxCall &) {
                release();
                return ui::vbOK;
            });
            ui::ScopedModalResponder viewer([&](QDialog &) { release(); });
            EXPECT_EQ(k.call(c, h), S_OK);
            EXPECT_EQ(released, 1);
            if (k.plain) {
                EXPECT_EQ(SheltraRelease(h), 0) << "the handle is dead";
            }
        }
        EXPECT_EQ(Module().LockCount(), before) << "the control, its children and its view are gone";
    }
}

} // namespace
} // namespace viewertest
