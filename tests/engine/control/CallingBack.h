// An output during which the host's code calls back in: a control over a view that reports each
// page it prints to the control, as the print does, and runs the host's code while its viewer
// dialog is open; the save and the Excel-mode preview go the engine's own road through the
// spreadsheet application, which reports each page. The control has two pages of one sheet each.
// The host's code is one of its procedures, events or the dialog's loop, and makes one call, once,
// while the output runs.
#pragma once

#include "engine/control/object/SheltraControl.h"
#include "engine/control/object/ViewService.h"
#include "engine/control/support/HostApplication.h"
#include "platform/com/com.h"
#include "platform/ui/ui.h"
#include "tests/engine/workbook/BookSheets.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace calling_back
{

enum class Output { save, print, preview };
enum class HostCode { progressProcedure, progressEvent, errorProcedure, errorEvent, viewerDialog };

inline const char *Name(Output o)
{
    return o == Output::save ? "save" : o == Output::print ? "print" : "preview";
}
inline const char *Name(HostCode k)
{
    static const char *names[] = {"progress procedure", "Progress event", "error procedure", "Error event",
                                  "viewer dialog"};
    return names[static_cast<int>(k)];
}

// Every host code an output reaches: its progress and its errors, and for a preview the dialog.
inline std::vector<HostCode> HostCodesOf(Output o)
{
    std::vector<HostCode> kinds = {HostCode::progressProcedure, HostCode::progressEvent,
                                   HostCode::errorProcedure, HostCode::errorEvent};
    if (o == Output::preview)
        kinds.push_back(HostCode::viewerDialog);
    return kinds;
}

// The application a host without one gets from the engine, with someone to answer its windows
// (the scripted view's dialog is shown, not refused) for the life of the object.
class Attended
{
  public:
    Attended()
    {
        sheltra::EnsureApplication();
        unattended_ = ui::NobodyToAnswer();
        ui::SetUnattended(false);
    }
    ~Attended() { ui::SetUnattended(unattended_); }
    Attended(const Attended &) = delete;
    Attended &operator=(const Attended &) = delete;

  private:
    bool unattended_ = false;
};

// What the view did, kept apart from it: a control that goes takes its view along.
struct Seen {
    int prints = 0, dialogs = 0;
    bool viewGone = false;
};

class CallingBackView final : public sheltra::SettingsView
{
  public:
    explicit CallingBackView(Seen &seen) : seen_(seen) {}
    ~CallingBackView() override { seen_.viewGone = true; }
    std::function<void()> whileShown;

    bool HasPrinter() override { return true; }
    void SetOwner(ISheltra *owner) override { owner_ = owner; }
    void ClearSheets() override { pages_ = 0; }
    void AddViewSheet(const std::string &, const std::string &, int, const std::string &) override
    {
        ++pages_;
    }
    HRESULT ViewDialog(LONG, LONG, LONG, LONG, LONG, HANDLE_PTR) override
    {
        ++seen_.dialogs;
        if (whileShown)
            whileShown();
        return S_OK;
    }
    HRESULT ViewPrint(LPSTR, LPSTR, LONG) override
    {
        ++seen_.prints;
        for (LONG page = 1; page <= pages_; ++page) {
            LONG stop = 0;
            owner_->OnProgress(pgPrint, page, pages_, &stop);
            if (stop)
                return 218;
        }
        return S_OK;
    }

  private:
    Seen &seen_;
    ISheltra *owner_ = nullptr;
    LONG pages_ = 0;
};

// A control made for one output, with its one reference held by `control` (a test may hand it to
// a plain handle). The call is made once from the host code chosen; where that is an error
// procedure or event, the progress procedure first makes a call that fails (PageEnd with no page),
// and the call is made as that failure is heard.
class CallingBack
{
  public:
    explicit CallingBack(Seen &seen)
    {
        view_ = new CallingBackView(seen);
        EXPECT_EQ(sheltra::SheltraControl::CreateWith(view_, sheltra::CreateExcelOutput(), IID_ISheltra,
                                                      reinterpret_cast<void **>(&control)),
                  S_OK);
        IXlsOption *option = nullptr;
        control->GetXlsOption(&option);
        option->put_ProgressDialog(VARIANT_FALSE); // the host hears the progress, not a box
        EXPECT_EQ(control->StartCreate(97), S_OK);
        for (char sheet[] = "S1"; sheet[1] <= '2'; ++sheet[1]) {
            char page[] = "1";
            EXPECT_EQ(control->PageBegin(sheet, page), S_OK);
            EXPECT_EQ(control->PageEnd(), S_OK);
        }
    }
    CallingBack(const CallingBack &) = delete;
    CallingBack &operator=(const CallingBack &) = delete;

    ISheltra *control = nullptr;

    // Makes `call` once from `from` while the next output runs. A preview whose progress or errors
    // call back in is made in the Excel mode, where making it reports progress.
    void CallFrom(Output output, HostCode from, std::function<void()> call)
    {
        from_ = from;
        call_ = std::move(call);
        if (output == Output::preview && from != HostCode::viewerDialog)
            control->SetExcelMode(1);
        const auto lParam = reinterpret_cast<HANDLE_PTR>(this);
        if (from != HostCode::progressEvent && from != HostCode::viewerDialog)
            control->SetOnProgressProc(reinterpret_cast<HANDLE_PTR>(&Progress), lParam);
        if (from == HostCode::errorProcedure)
            control->SetOnErrorProc(reinterpret_cast<HANDLE_PTR>(&Error), lParam);
        if (from == HostCode::progressEvent || from == HostCode::errorEvent) {
            EventSink *sink = EventSink::Create(DIID__SheltraEvents, [this](DISPID id,
                                                                            std::vector<VARIANT *> &) {
                if (id == (from_ == HostCode::progressEvent ? DISPID_SheltraProgress : DISPID_SheltraError))
                    CallOnce();
            });
            IConnectionPointContainer *container = nullptr;
            control->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void **>(&container));
            IConnectionPoint *point = nullptr;
            container->FindConnectionPoint(DIID__SheltraEvents, &point);
            DWORD cookie = 0;
            point->Advise(sink, &cookie);
            point->Release();
            container->Release();
            sink->Release();
        }
        if (from == HostCode::viewerDialog)
            view_->whileShown = [this] { CallOnce(); };
    }
    bool Called() const { return called_; }

  private:
    void CallOnce()
    {
        if (called_)
            return;
        called_ = true;
        call_();
    }
    static void Progress(LONG, LONG, LONG, LONG *, HANDLE_PTR lParam)
    {
        auto *self = reinterpret_cast<CallingBack *>(lParam);
        if (self->from_ == HostCode::progressProcedure) {
            self->CallOnce();
        } else if (!self->failed_) {
            self->failed_ = true;
            self->control->PageEnd();
        }
    }
    static void Error(LONG *, HANDLE_PTR lParam) { reinterpret_cast<CallingBack *>(lParam)->CallOnce(); }

    CallingBackView *view_ = nullptr;
    HostCode from_ = HostCode::progressProcedure;
    std::function<void()> call_;
    bool called_ = false, failed_ = false;
};

} // namespace calling_back
