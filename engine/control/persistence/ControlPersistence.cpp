// The control's persistence: its stream of version, extent, the three properties and the
// embedded template workbook; its property bag; and the property browsing of ObjectMode.
//
// The stream, little-endian: version 514 (32 bits), extent width and height (HIMETRIC, 32 bits
// each), FileName and EmbedName as VARIANTs of type 8 (16 bits; then the UTF-16 byte length plus
// 2, 32 bits, 0 for a null text; then the text and its NUL), ObjectMode as a VARIANT of type 3
// (16 bits; the 32-bit value); and when EmbedName is not empty the workbook's size (32 bits)
// and its bytes.
#include "engine/control/persistence/ControlPersistence.h"

#include "engine/control/object/ChildObjects.h"
#include "engine/control/object/SheltraControl.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "engine/control/support/EngineMutex.h"
#include "platform/ThreadEnd.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/com/Variant.h"
#include "platform/ui/ui.h"

#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace sheltra
{

namespace
{

constexpr std::uint32_t kStreamVersion = 514;
constexpr ULONG errDontOpen = 1;
constexpr ULONG errOther = 50;
constexpr ULONG errAppError = 206;
constexpr DISPID kFileName = 100, kEmbedName = 101, kObjectMode = 102;

void AppendText(std::vector<std::uint8_t> &out, BSTR text)
{
    le::AppendU16(out, VT_BSTR);
    if (!text) {
        le::AppendU32(out, 0);
        return;
    }
    const UINT chars = SysStringLen(text);
    le::AppendU32(out, chars * 2 + 2);
    for (UINT i = 0; i <= chars; ++i)
        le::AppendU16(out, i < chars ? static_cast<std::uint16_t>(text[i]) : 0);
}

// Reads the stream front to back; every field is checked against the bytes left, so a short or
// damaged stream ends the load instead of reading past its end.
class StreamReader
{
  public:
    StreamReader(const std::uint8_t *bytes, std::size_t size) : bytes_(bytes), size_(bytes ? size : 0) {}
    bool U16(std::uint16_t &v)
    {
        if (size_ - at_ < 2)
            return false;
        v = le::GetU16(bytes_ + at_);
        at_ += 2;
        return true;
    }
    bool U32(std::uint32_t &v)
    {
        if (size_ - at_ < 4)
            return false;
        v = le::GetU32(bytes_ + at_);
        at_ += 4;
        return true;
    }
    // A text VARIANT: a new BSTR (null for the null text), read up to its first NUL.
    bool Text(BSTR &text)
    {
        text = nullptr;
        std::uint16_t type = 0;
        std::uint32_t length = 0;
        if (!U16(type) || type != VT_BSTR || !U32(length))
            return false;
        if (length == 0)
            return true;
        if (length % 2 != 0 || size_ - at_ < length)
            return false;
        std::u16string chars(length / 2, u'\0');
        for (std::size_t i = 0; i < chars.size(); ++i)
            chars[i] = static_cast<char16_t>(le::GetU16(bytes_ + at_ + 2 * i));
        at_ += length;
        chars.resize(std::char_traits<char16_t>::length(chars.c_str()));
        text = SysAllocStringLen(chars.data(), static_cast<UINT>(chars.size()));
        return text != nullptr;
    }
    bool Long(LONG &value)
    {
        std::uint16_t type = 0;
        std::uint32_t v = 0;
        if (!U16(type) || type != VT_I4 || !U32(v))
            return false;
        value = static_cast<LONG>(v);
        return true;
    }
    const std::uint8_t *bytes() const { return bytes_; }
    std::size_t size() const { return size_; }
    std::size_t &at() { return at_; }

  private:
    const std::uint8_t *bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

struct Bstr {
    BSTR p = nullptr;
    ~Bstr() { SysFreeString(p); }
};

std::u16string WideOf(const char *utf8)
{
    return WideFromUtf8(utf8);
}

} // namespace

// Of the calling thread: the page that edits the property is made on the thread that asked.
DISPID &PropertyToEdit()
{
    thread_local DISPID id = 0;
    return id;
}

// A workbook that cannot be read is told of and saved as none (size 0), and the save succeeds: a
// form designer saving its form must not lose the form, its other controls and this control's
// properties for want of the template file, which the properties still name when it is back.
HRESULT SheltraControl::Save(std::uint8_t **bytes, ULONG *size)
{
    if (bytes)
        *bytes = nullptr;
    if (size)
        *size = 0;
    if (!bytes || !size)
        return E_POINTER;
    try {
        std::vector<std::uint8_t> out;
        le::AppendU32(out, kStreamVersion);
        le::AppendU32(out, static_cast<std::uint32_t>(extent_.cx));
        le::AppendU32(out, static_cast<std::uint32_t>(extent_.cy));
        Bstr fileName, embedName;
        get_FileName(&fileName.p);
        get_EmbedName(&embedName.p);
        AppendText(out, fileName.p);
        AppendText(out, embedName.p);
        ENUM_OBJECTMODE mode = xlomObject;
        get_ObjectMode(&mode);
        le::AppendU16(out, VT_I4);
        le::AppendU32(out, static_cast<std::uint32_t>(mode));
        if (embedName.p && embedName.p[0]) {
            std::string ansi = AnsiLenient(embedName.p);
            save_->SaveName(ansi.data());
            if (save_->SaveTo(out) != S_OK) {
                const std::string name = Utf8FromBstr(embedName.p);
                ui::MsgBox("EmbedNameプロパティに設定した「" + name + "」のファイルが見つかりません !!",
                           ui::vbOKOnly, "Sheltra : Error");
            }
        }
        if (out.size() > std::numeric_limits<ULONG>::max())
            return SetErrorNo(errDontOpen);
        auto *memory = static_cast<std::uint8_t *>(CoTaskMemAlloc(out.size()));
        if (!memory)
            return SetErrorNo(errAppError);
        std::memcpy(memory, out.data(), out.size());
        *bytes = memory;
        *size = static_cast<ULONG>(out.size());
        return SetErrorNo(0);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(errAppError);
}

// A stream that ends early or holds another type than the property's fails with errDontOpen; the
// properties read before stay assigned, as the members assigned them one by one.
HRESULT SheltraControl::Load(const std::uint8_t *bytes, ULONG size)
{
    try {
        StreamReader in(bytes, size);
        std::uint32_t version = 0;
        if (!in.U32(version))
            return SetErrorNo(errDontOpen);
        if (version <= kStreamVersion) {
            std::uint32_t cx = 0, cy = 0;
            if (!in.U32(cx) || !in.U32(cy))
                return SetErrorNo(errDontOpen);
            extent_ = SIZEL{static_cast<LONG>(cx), static_cast<LONG>(cy)};
        }
        Bstr fileName, embedName;
        if (!in.Text(fileName.p))
            return SetErrorNo(errDontOpen);
        put_FileName(fileName.p);
        if (!in.Text(embedName.p))
            return SetErrorNo(errDontOpen);
        put_EmbedName(embedName.p);
        LONG mode = 0;
        if (!in.Long(mode))
            return SetErrorNo(errDontOpen);
        if (const HRESULT hr = put_ObjectMode(static_cast<ENUM_OBJECTMODE>(mode)); hr != S_OK)
            return hr;
        if (embedName.p && embedName.p[0]) {
            std::string ansi = AnsiLenient(embedName.p);
            save_->SaveName(ansi.data());
            EngineMutexHold hold(5000);
            if (!hold.Held())
                return SetErrorNo(errOther);
            if (save_->LoadFrom(in.bytes(), in.size(), in.at()) != S_OK)
                return SetErrorNo(errDontOpen);
        }
        return SetErrorNo(0);
    } catch (const ThreadEnd &) {
        throw;
    } catch (...) {
        // reported below, once out of the handler (platform/ThreadEnd.h)
    }
    return SetErrorNo(errAppError);
}

// The bag holds the three properties as texts, never the workbook.
HRESULT SheltraControl::ReadProperty(LPCOLESTR name, BSTR *value)
{
    if (!value)
        return E_POINTER;
    *value = nullptr;
    if (!name)
        return E_INVALIDARG;
    const std::u16string key(name);
    if (key == WideOf("FileName"))
        return get_FileName(value);
    if (key == WideOf("EmbedName"))
        return get_EmbedName(value);
    if (key == WideOf("ObjectMode")) {
        ENUM_OBJECTMODE mode = xlomObject;
        get_ObjectMode(&mode);
        *value = BstrFromUtf8(std::to_string(static_cast<LONG>(mode)));
        return S_OK;
    }
    return E_INVALIDARG;
}

HRESULT SheltraControl::WriteProperty(LPCOLESTR name, LPCOLESTR value)
{
    if (!name)
        return E_INVALIDARG;
    const std::u16string key(name);
    Bstr text;
    text.p = value ? SysAllocString(value) : nullptr;
    if (key == WideOf("FileName"))
        return put_FileName(text.p);
    if (key == WideOf("EmbedName"))
        return put_EmbedName(text.p);
    if (key == WideOf("ObjectMode")) {
        const std::string digits = value ? Utf8FromBstr(value) : std::string();
        char *end = nullptr;
        const long mode = std::strtol(digits.c_str(), &end, 10);
        if (digits.empty() || *end != 0 || mode < std::numeric_limits<LONG>::min() ||
            mode > std::numeric_limits<LONG>::max())
            return E_INVALIDARG;
        return put_ObjectMode(static_cast<ENUM_OBJECTMODE>(mode));
    }
    return E_INVALIDARG;
}

// ---- property browsing -----------------------------------------------------------------------

HRESULT SheltraControl::GetDisplayString(DISPID id, BSTR *text)
{
    if (!text)
        return E_POINTER;
    if (id != kObjectMode)
        return E_NOTIMPL;
    if (!GetPredefinedName(ObjectModeValues(), objectMode_, text))
        *text = BstrFromUtf8("????");
    return S_OK;
}

HRESULT SheltraControl::MapPropertyToPage(DISPID id, CLSID *page)
{
    if (!page)
        return E_POINTER;
    *page = GUID_NULL;
    if (id != kFileName && id != kEmbedName)
        return E_NOTIMPL;
    PropertyToEdit() = id;
    *page = CLSID_PropXlsName;
    return S_OK;
}

HRESULT SheltraControl::GetPredefinedStrings(DISPID id, CALPOLESTR *strings, CADWORD *cookies)
{
    if (!strings || !cookies)
        return E_POINTER;
    strings->cElems = cookies->cElems = 0;
    strings->pElems = nullptr;
    cookies->pElems = nullptr;
    if (id != kObjectMode)
        return E_NOTIMPL;
    std::vector<std::u16string> names;
    std::vector<DWORD> values;
    FillPredefinedStrings(ObjectModeValues(), names, values);
    auto *texts = static_cast<LPOLESTR *>(CoTaskMemAlloc(names.size() * sizeof(LPOLESTR)));
    auto *numbers = static_cast<DWORD *>(CoTaskMemAlloc(values.size() * sizeof(DWORD)));
    if (!texts || !numbers) {
        CoTaskMemFree(texts);
        CoTaskMemFree(numbers);
        return E_OUTOFMEMORY;
    }
    for (std::size_t i = 0; i < names.size(); ++i) {
        texts[i] = static_cast<LPOLESTR>(CoTaskMemAlloc((names[i].size() + 1) * sizeof(OLECHAR)));
        if (texts[i])
            std::memcpy(texts[i], names[i].c_str(), (names[i].size() + 1) * sizeof(OLECHAR));
        numbers[i] = values[i];
    }
    strings->cElems = cookies->cElems = static_cast<ULONG>(names.size());
    strings->pElems = texts;
    cookies->pElems = numbers;
    return S_OK;
}

HRESULT SheltraControl::GetPredefinedValue(DISPID id, DWORD cookie, VARIANT *value)
{
    if (!value)
        return E_POINTER;
    if (id != kObjectMode)
        return E_NOTIMPL;
    *value = MakeVariant(static_cast<LONG>(cookie));
    return S_OK;
}

} // namespace sheltra
