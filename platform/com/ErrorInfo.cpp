/*
 * Implements per-thread COM error information. CreateErrorInfo makes a reference-counted record
 * that is filled through ICreateErrorInfo and read through IErrorInfo. SetErrorInfo keeps one
 * reference in a thread_local slot, and GetErrorInfo hands that reference to its caller and
 * empties the slot, so a posted record is taken once. ReportError builds and posts a record in one
 * call; TakeErrorDescription takes it back, keeps only the description as UTF-8 and frees the
 * rest. CodeOfCurrentException turns the exception being handled into an HRESULT.
 */
#include "platform/ThreadEnd.h"
#include "platform/com/ComTypes.h"

#include <atomic>
#include <new>

namespace
{

// A single object answers both interfaces, so a record filled through ICreateErrorInfo can be
// handed out as IErrorInfo without copying.
class ErrorInfo final : public IErrorInfo, public ICreateErrorInfo
{
  public:
    HRESULT QueryInterface(REFIID iid, void **object) override
    {
        if (!object)
            return E_POINTER;
        // IUnknown always comes back through the IErrorInfo base, so every query for IUnknown
        // yields the same pointer.
        if (iid == IID_IUnknown || iid == IID_IErrorInfo)
            *object = static_cast<IErrorInfo *>(this);
        else if (iid == IID_ICreateErrorInfo)
            *object = static_cast<ICreateErrorInfo *>(this);
        else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // The caller receives its own reference and must release it.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        // The count comes from the decrement itself, not from a second read of refs_, so only the
        // thread that takes it to zero deletes the object.
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT GetGUID(GUID *guid) override { return guid ? (*guid = guid_, S_OK) : E_POINTER; }
    HRESULT GetSource(BSTR *out) override { return Copy(source_, out); }
    HRESULT GetDescription(BSTR *out) override { return Copy(description_, out); }
    HRESULT GetHelpFile(BSTR *out) override { return Copy(helpFile_, out); }
    HRESULT GetHelpContext(DWORD *out) override { return out ? (*out = helpContext_, S_OK) : E_POINTER; }

    HRESULT SetGUID(REFGUID guid) override
    {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) override { return Keep(source_, text); }
    HRESULT SetDescription(LPOLESTR text) override { return Keep(description_, text); }
    HRESULT SetHelpFile(LPOLESTR text) override { return Keep(helpFile_, text); }
    HRESULT SetHelpContext(DWORD context) override
    {
        helpContext_ = context;
        return S_OK;
    }

  private:
    // An empty field gives an empty string, not null; the explicit length keeps any embedded NUL
    // characters.
    static HRESULT Copy(const std::u16string &text, BSTR *out)
    {
        if (!out)
            return E_POINTER;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return S_OK;
    }
    // The one member body here that can throw (a text too long for memory): it answers instead,
    // as every member must.
    static HRESULT Keep(std::u16string &field, LPCOLESTR text)
    {
        try {
            // A null text clears the field.
            field = text ? std::u16string(text) : std::u16string();
            return S_OK;
        } catch (const std::bad_alloc &) {
            return E_OUTOFMEMORY;
        }
    }

    // Starts at one for the reference that CreateErrorInfo hands out without an AddRef.
    std::atomic<ULONG> refs_{1};
    GUID guid_ = GUID_NULL;
    std::u16string source_, description_, helpFile_;
    DWORD helpContext_ = 0;
};

// The thread's error information; released when the thread ends.
struct ThreadErrorInfo {
    IErrorInfo *info = nullptr;
    ~ThreadErrorInfo()
    {
        if (info)
            info->Release();
    }
};
// Each thread has its own slot; its destructor releases what is left in it when the thread ends.
thread_local ThreadErrorInfo current;

} // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo **info)
{
    if (!info)
        return E_POINTER;
    *info = new ErrorInfo;
    return S_OK;
}

HRESULT SetErrorInfo(DWORD, IErrorInfo *info)
{
    // AddRef comes before the old Release so that posting the record already held is harmless:
    // with a count of 1, AddRef makes 2 and Release brings it back to 1. A null info just empties
    // the slot.
    if (info)
        info->AddRef();
    if (current.info)
        current.info->Release();
    current.info = info;
    return S_OK;
}

// Moves the slot's reference to the caller without an AddRef and empties the slot; S_FALSE means
// nothing was posted.
HRESULT GetErrorInfo(DWORD, IErrorInfo **info)
{
    if (!info)
        return E_POINTER;
    *info = current.info;
    current.info = nullptr;
    return *info ? S_OK : S_FALSE;
}

std::string TakeErrorDescription()
{
    IErrorInfo *info = nullptr;
    if (GetErrorInfo(0, &info) != S_OK || !info)
        return {};
    BSTR text = nullptr;
    // If no text comes back, text stays null, Utf8FromBstr gives an empty string and SysFreeString
    // ignores the null.
    info->GetDescription(&text);
    std::string description = Utf8FromBstr(text);
    SysFreeString(text);
    info->Release();
    return description;
}

// hr comes back unchanged, including when no record can be made.
HRESULT ReportError(HRESULT hr, REFGUID guid, std::u16string_view source, std::u16string_view description,
                    std::u16string_view helpFile, DWORD helpContext)
{
    ICreateErrorInfo *create = nullptr;
    if (FAILED(CreateErrorInfo(&create)))
        return hr;
    // The views need not end in a NUL, but Keep reads up to one, so each view is first copied into
    // a string that has its terminator.
    std::u16string s(source), d(description), h(helpFile);
    create->SetGUID(guid);
    // An empty source or help file leaves that field empty; the description is always set, even
    // when empty.
    if (!s.empty())
        create->SetSource(s.data());
    create->SetDescription(d.data());
    if (!h.empty())
        create->SetHelpFile(h.data());
    create->SetHelpContext(helpContext);
    IErrorInfo *info = nullptr;
    // SetErrorInfo takes its own reference, so both local references are released afterwards and
    // the thread slot is left as the record's only owner.
    if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info)))) {
        SetErrorInfo(0, info);
        info->Release();
    }
    create->Release();
    return hr;
}

// Only valid inside a catch handler: the bare throw rethrows the exception being handled.
// ThreadEnd is rethrown unchanged so it keeps unwinding the thread instead of becoming a code.
HRESULT CodeOfCurrentException()
{
    try {
        throw;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        return E_UNEXPECTED;
    }
}
