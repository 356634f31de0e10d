// Modal windows shown to a test responder: the result, the record of windows, the window hidden.
#include "platform/ui/ui.h"

#include <QDialog>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace
{

// The responder runs while the window is shown. Leaving it open still ends ShowModal, with
// Rejected, and the window is always hidden afterwards.
TEST(ModalWindow, ResponderDrivesTheShownWindowAndItsResultIsReturned)
{
    struct Case {
        const char *name;
        std::function<void(QDialog &)> act;
        int want;
    };
    const std::vector<Case> cases = {
        {"accepted", [](QDialog &w) { w.accept(); }, QDialog::Accepted},
        {"rejected", [](QDialog &w) { w.reject(); }, QDialog::Rejected},
        {"left open", [](QDialog &) {}, QDialog::Rejected},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QDialog window;
        // The object name is what the responder records in Shown.
        window.setObjectName("frmSearch");
        bool visibleWhenDriven = false;
        ui::ScopedModalResponder responder([&](QDialog &w) {
            visibleWhenDriven = w.isVisible();
            c.act(w);
        });
        EXPECT_EQ(ui::ShowModal(window), c.want);
        EXPECT_TRUE(visibleWhenDriven);
        EXPECT_FALSE(window.isVisible());
        // A fresh responder is made on each pass, so its record holds only this window.
        EXPECT_EQ(responder.Shown(), std::vector<std::string>{"frmSearch"});
    }
}

// In test mode EndProgram throws ProgramEnded instead of ending the process. The inner responder
// stands in for the outer one while it is in scope.
TEST(ModalWindow, EndingTheProgramInsideHidesTheWindowAndRespondersNest)
{
    ui::ScopedEndProgramTestMode testMode;
    ui::ScopedModalResponder outer([](QDialog &w) { w.accept(); });
    QDialog inner;
    inner.setObjectName("frmPhoto");
    {
        ui::ScopedModalResponder ending([](QDialog &) { ui::EndProgram(1); });
        // ProgramEnded passes out of ShowModal, and the window is hidden anyway.
        EXPECT_THROW(ui::ShowModal(inner), ui::ProgramEnded);
        EXPECT_FALSE(inner.isVisible());
        EXPECT_EQ(ending.Shown(), std::vector<std::string>{"frmPhoto"});
    }
    EXPECT_EQ(ui::ShowModal(inner), QDialog::Accepted);
    // The call answered by the inner responder is missing from the outer record, so the outer
    // record holds frmPhoto only once.
    EXPECT_EQ(outer.Shown(), std::vector<std::string>{"frmPhoto"});
}

} // namespace
