// The control's error routine, its events and its progress report.
#include "engine/control/facade/XlsObject.h"
#include "engine/control/object/ChildGuard.h"
#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ErrorTable.h"
#include "platform/ThreadEnd.h"
#include "platform/text/text.h"
#include "platform/ui/ui.h"
#include "platform/win/winqt.h"

namespace sheltra
{

namespace
{
// The code a member of the control's library fails with: its error number in a failure code of
// the library's own.
HRESULT FailureOf(ULONG number)
{
    return static_cast<HRESULT>(0xA0000000u | number);
}
} // namespace

HRESULT OwnerGone()
{
    return ReportError(FailureOf(errCanvasObject), CLSID_Sheltra, u"",
                       WideFromUtf8(ErrorMessageUtf8(errCanvasObject)), u"Vendrake.HLP", 100);
}

namespace child_guard
{

// The host's error procedure may throw again: the member still answers its failure.
HRESULT ReportsAppError::Thrown(SheltraControl &control, HRESULT)
{
    try {
        return control.SetErrorNo(errAppError);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return FailureOf(errAppError);
    }
}

HRESULT AnswersStandardCode::Thrown(SheltraControl &, HRESULT code)
{
    return code;
}

HRESULT ReportsAppError::OtherThread()
{
    try {
        return ReportError(FailureOf(errOtherThread), CLSID_Sheltra, u"",
                           WideFromUtf8(ErrorMessageUtf8(errOtherThread)), u"Vendrake.HLP", 100);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return FailureOf(errOtherThread);
    }
}

} // namespace child_guard

HRESULT SetErrorNoWithReason(ISheltra *owner, ULONG err, const std::string &reason)
{
    return static_cast<SheltraControl *>(owner)->SetErrorNoWithReason(err, reason);
}

ULONG PrinterChangeRefused(ISheltra *owner)
{
    return static_cast<SheltraControl *>(owner)->Refused(OutputPart::printer);
}

std::string PrinterUnanswered(ISheltra *owner)
{
    return static_cast<SheltraControl *>(owner)->PrinterUnanswered();
}

// The number the handlers leave is the one stored, reported and returned, so ErrorNo, the
// error information and the result always agree. Every number that is not 0 is a failure.
HRESULT SheltraControl::SetErrorNo(ULONG err)
{
    return SetErrorNoWithReason(err, {});
}

HRESULT SheltraControl::SetErrorNoWithReason(ULONG err, const std::string &reason)
{
    return SetErrorNoWithMessage(err, {}, reason);
}

// A message and a reason belong to the number they came with: a handler that changes the number
// drops them. A message box that nobody could see while the member ran (a host without a display)
// said what went wrong: its text is the failure's message. A number of the workbook engine's own
// without a reason of its own is often a damaged template's doing (a book that cannot be opened, a
// sheet cut short before its variables): what is wrong with the template, if anything, says so. It
// is copied before the handlers run: one may start another output, which forgets the template's.
HRESULT SheltraControl::SetErrorNoWithMessage(ULONG err, const std::string &message, const std::string &given)
{
    std::string unseen;
    for (const std::string &text : ui::TakeUnansweredTexts())
        unseen += (unseen.empty() ? "" : "\r\n") + text;
    errorMessage_.clear();
    LONG number = static_cast<LONG>(err);
    object_->XlsObject::SetErrorNo(number);
    if (number == 0)
        return S_OK;
    const bool engineNumber = err >= 1 && err <= 100;
    const std::string fault = given.empty() && engineNumber ? TemplateFault() : std::string();
    const std::string &reason = given.empty() ? fault : given;
    if (errorProc_) {
        LONG copy = number;
        errorProc_(&copy, errorLParam_);
        number = copy;
    } else {
        events_->FireEvent(DISPID_SheltraError, {MakeVariantRef(VT_I4, &number)});
    }
    object_->XlsObject::SetErrorNo(number);
    if (number == 0)
        return S_OK;
    const bool unchanged = number == static_cast<LONG>(err);
    const std::string own = unchanged ? (message.empty() ? unseen : message) : std::string();
    if (!own.empty()) {
        errorMessage_ = text::toCp932(own, true);
        errorMessageNumber_ = number;
    }
    std::string description = own.empty() ? ErrorMessageUtf8(number) : own;
    if (!reason.empty() && unchanged)
        description += "\r\n" + reason;
    return ReportError(FailureOf(static_cast<ULONG>(number)), CLSID_Sheltra, u"", WideFromUtf8(description),
                       u"Vendrake.HLP", 100);
}

HRESULT SheltraControl::SucceedWithNotice(ULONG err, const std::string &notice)
{
    const LONG number = static_cast<LONG>(err);
    object_->XlsObject::SetErrorNo(number);
    errorMessage_ = text::toCp932(notice, true);
    errorMessageNumber_ = number;
    return S_OK;
}

HRESULT SheltraControl::get_ErrorNo(LONG *pVal)
{
    if (!pVal)
        return E_POINTER;
    object_->XlsObject::GetErrorNo(pVal);
    return S_OK;
}

HRESULT SheltraControl::get_ErrorMessage(BSTR *pVal)
{
    if (!pVal)
        return E_POINTER;
    LONG number = 0;
    object_->XlsObject::GetErrorNo(&number);
    if (!errorMessage_.empty() && number == errorMessageNumber_) {
        *pVal = BstrFromAnsi(errorMessage_.c_str());
        return S_OK;
    }
    char message[256] = {};
    object_->XlsObject::GetErrorMessage(message, sizeof message);
    *pVal = BstrFromAnsi(message);
    return S_OK;
}

HRESULT SheltraControl::SetOnErrorProc(HANDLE_PTR proc, HANDLE_PTR lParam)
{
    errorProc_ = reinterpret_cast<ErrorProcedure>(proc);
    errorLParam_ = lParam;
    return S_OK;
}

HRESULT SheltraControl::SetOnProgressProc(HANDLE_PTR proc, HANDLE_PTR lParam)
{
    progressProc_ = reinterpret_cast<ProgressProcedure>(proc);
    progressLParam_ = lParam;
    return S_OK;
}

HRESULT SheltraControl::SetProgress(HANDLE_PTR window)
{
    progressWindow_ = window;
    return S_OK;
}

// A registered window wins over a procedure, which wins over the event.
HRESULT SheltraControl::OnProgress(LONG Type, LONG cnt, LONG Total, LONG *pStop)
{
    SHORT stop = 0;
    if (progressWindow_) {
        struct {
            LONG count, total, stop;
        } record{cnt, Total, 0};
        win::SendMessage(progressWindow_, win::WM_SHELTRA_PROGRESS, static_cast<WPARAM>(Type),
                         reinterpret_cast<LPARAM>(&record));
        stop = static_cast<SHORT>(record.stop & 0xFFFF);
    } else if (progressProc_) {
        LONG value = 0;
        progressProc_(Type, cnt, Total, &value, progressLParam_);
        stop = value ? -1 : 0;
    } else {
        VARIANT_BOOL value = 0;
        events_->FireEvent(DISPID_SheltraProgress, {MakeVariant(Type), MakeVariant(cnt), MakeVariant(Total),
                                                    MakeVariantRef(VT_BOOL, &value)});
        stop = value;
    }
    if (pStop)
        *pStop = stop;
    return stop ? E_FAIL : S_OK;
}

} // namespace sheltra
