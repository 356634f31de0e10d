#include "platform/ui/Headless.h"
#include "platform/ui/MsgBoxDialog.h"
#include "platform/ui/ui.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>

#include <utility>

namespace ui
{

namespace
{

struct MsgBoxState {
    std::string appTitle;
    MsgBoxResponder responder;
    std::vector<MsgBoxCall> calls;
};

MsgBoxState &state()
{
    static MsgBoxState s;
    return s;
}

struct ButtonSpec {
    QMessageBox::StandardButton button;
    const char *caption;
    int answer;
};

// The buttons of each button set, left to right, with the captions of a Japanese system.
std::vector<ButtonSpec> buttonsOf(int set)
{
    const ButtonSpec ok{QMessageBox::Ok, "OK", vbOK};
    const ButtonSpec cancel{QMessageBox::Cancel, "キャンセル", vbCancel};
    const ButtonSpec yes{QMessageBox::Yes, "はい(&Y)", vbYes};
    const ButtonSpec no{QMessageBox::No, "いいえ(&N)", vbNo};
    const ButtonSpec abort{QMessageBox::Abort, "中止(&A)", vbAbort};
    const ButtonSpec retry{QMessageBox::Retry, "再試行(&R)", vbRetry};
    const ButtonSpec ignore{QMessageBox::Ignore, "無視(&I)", vbIgnore};
    switch (set) {
    case vbOKCancel:
        return {ok, cancel};
    case vbAbortRetryIgnore:
        return {abort, retry, ignore};
    case vbYesNoCancel:
        return {yes, no, cancel};
    case vbYesNo:
        return {yes, no};
    case vbRetryCancel:
        return {retry, cancel};
    default:
        return {ok};
    }
}

QMessageBox::Icon iconOf(int icon)
{
    switch (icon) {
    case vbCritical:
        return QMessageBox::Critical;
    case vbQuestion:
        return QMessageBox::Question;
    case vbExclamation:
        return QMessageBox::Warning;
    case vbInformation:
        return QMessageBox::Information;
    default:
        return QMessageBox::NoIcon;
    }
}

} // namespace

namespace detail
{

MsgBoxDialog makeMsgBoxDialog(const MsgBoxCall &call, QWidget *parent)
{
    MsgBoxDialog dialog;
    dialog.box =
        std::make_unique<QMessageBox>(iconOf(call.icon), QString::fromStdString(call.title),
                                      QString::fromStdString(call.text), QMessageBox::NoButton, parent);
    for (const auto &spec : buttonsOf(call.buttons)) {
        QPushButton *button = dialog.box->addButton(spec.button);
        button->setText(QString::fromUtf8(spec.caption));
        dialog.answers.emplace_back(button, spec.answer);
    }
    const std::size_t defaultIndex = static_cast<std::size_t>(call.defaultButton / 256);
    if (defaultIndex < dialog.answers.size())
        dialog.box->setDefaultButton(static_cast<QPushButton *>(dialog.answers[defaultIndex].first));
    return dialog;
}

int MsgBoxDialog::answer() const
{
    for (const auto &[button, answer] : answers)
        if (box->clickedButton() == button)
            return answer;
    return answers.size() == 1 ? answers.front().second : vbCancel;
}

} // namespace detail

void SetAppTitle(const std::string &title)
{
    state().appTitle = title;
}

std::string AppTitle()
{
    if (!state().appTitle.empty())
        return state().appTitle;
    return QCoreApplication::applicationName().toStdString();
}

int MsgBox(const std::string &text, int buttons, const std::string &title)
{
    MsgBoxCall call;
    call.text = text;
    call.buttons = buttons & 0x7;
    call.icon = buttons & 0x70;
    call.defaultButton = buttons & 0x300;
    call.title = title.empty() ? AppTitle() : title;
    if (call.buttons > vbRetryCancel)
        call.buttons = vbOKOnly;

    auto &s = state();
    if (s.responder) {
        s.calls.push_back(call);
        // A copy: the responder may replace itself while it runs.
        MsgBoxResponder responder = s.responder;
        return responder(call);
    }
    if (detail::isHeadless()) {
        const std::string what = "MsgBox called with no test responder installed; text: " + text;
        detail::failLoudly(what.c_str());
    }
    detail::MsgBoxDialog dialog = detail::makeMsgBoxDialog(call, QApplication::activeWindow());
    RunEventLoop([&dialog] { return dialog.box->exec(); });
    return dialog.answer();
}

void SetMsgBoxResponder(MsgBoxResponder responder)
{
    state().responder = std::move(responder);
    state().calls.clear();
}

const std::vector<MsgBoxCall> &MsgBoxCalls()
{
    return state().calls;
}

void ClearMsgBoxCalls()
{
    state().calls.clear();
}

ScopedMsgBoxResponder::ScopedMsgBoxResponder(MsgBoxResponder responder) : previous_(state().responder)
{
    SetMsgBoxResponder(std::move(responder));
}

ScopedMsgBoxResponder::~ScopedMsgBoxResponder()
{
    state().responder = std::move(previous_);
}

} // namespace ui
