// The template keeper: the workbook a control carries inside its persisted data.
#include "engine/control/object/ChildObjects.h"
#include "engine/control/support/AnsiText.h"
#include "engine/control/support/ControlServices.h"
#include "platform/bytes/LittleEndian.h"
#include "platform/text/text.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <system_error>

namespace sheltra
{

namespace
{

// Kept cuts every save name to the length text::cp932Prefix answers for this many bytes.
constexpr std::size_t kNameRoom = 255;

// A null text is kept as an empty name.
std::string Kept(const char *text)
{
    std::string kept = text ? text : "";
    kept.resize(text::cp932Prefix(kept, kNameRoom));
    return kept;
}

} // namespace

// The held copy goes with the keeper. LoadFrom and ExtractEmbeddedBook also drop it before they
// start, so the keeper never holds more than one copy.
XlsSave::~XlsSave()
{
    DeleteTemplateCopy();
}

HRESULT XlsSave::SaveName(LPSTR flnm)
{
    saveName_ = Kept(flnm);
    return S_OK;
}

// Copies the held copy's path, or an empty text when there is none, with its terminating zero.
// `val` must have room for the path plus one byte.
HRESULT XlsSave::GetPersistName(LPSTR val)
{
    if (val) {
        const std::string path = copy_ ? copy_->Path() : std::string();
        std::memcpy(val, path.c_str(), path.size() + 1);
    }
    return S_OK;
}

void XlsSave::DeleteTemplateCopy()
{
    copy_.reset();
}

// Frames the workbook named by SaveName as a 4-byte little-endian length followed by its bytes.
// For example, a 1,000-byte file appends 1,004 bytes. A missing, unreadable or over-4 GiB file
// appends a zero length and fails, and LoadFrom reads that back as no workbook.
HRESULT XlsSave::SaveTo(std::vector<std::uint8_t> &stream)
{
    const std::string path = PathFromAnsi(saveName_.c_str());
    std::vector<std::uint8_t> bytes;
    bool read = false;
    std::error_code ec;
    // With the error_code overload, a missing or inaccessible path answers false instead of
    // throwing.
    if (!path.empty() && std::filesystem::is_regular_file(path, ec)) {
        std::ifstream in(path, std::ios::binary);
        if (in) {
            bytes.assign(std::istreambuf_iterator<char>(in), {});
            // Stopping at end of file leaves the stream good; bad() catches an I/O error partway
            // through the read.
            read = !in.bad();
        }
    }
    if (!read || bytes.size() > std::numeric_limits<std::uint32_t>::max()) {
        le::AppendU32(stream, 0);
        return E_FAIL;
    }
    le::AppendU32(stream, static_cast<std::uint32_t>(bytes.size()));
    stream.insert(stream.end(), bytes.begin(), bytes.end());
    return S_OK;
}

// On a failed write the partly written file is removed and copy_ is left as it was. Only a whole
// copy replaces it.
HRESULT XlsSave::WriteTemplateCopy(const std::uint8_t *bytes, std::size_t size)
{
    const std::string name = MakeTempFileName();
    if (name.empty())
        return E_FAIL;
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes), static_cast<std::streamsize>(size));
    out.close();
    if (!out) {
        std::error_code ec;
        std::filesystem::remove(name, ec);
        return E_FAIL;
    }
    copy_ = HeldFile::Hold(name);
    return S_OK;
}

// The size is taken at its word: exactly that many bytes make the copy, so a stream that goes on
// after it (a host's own data) stays out of the workbook, and a short one makes none.
HRESULT XlsSave::LoadFrom(const std::uint8_t *stream, std::size_t size, std::size_t &at)
{
    DeleteTemplateCopy();
    // The first test keeps `size - at` from wrapping when `at` lies past the end.
    if (at > size || size - at < 4)
        return E_FAIL;
    const std::uint32_t length = le::GetU32(stream + at);
    at += 4;
    // A zero length is what SaveTo writes for no workbook: it succeeds with no copy.
    if (length == 0)
        return S_OK;
    if (size - at < length) {
        // A stream cut short is consumed to its end, so no caller reads the partial body as
        // further data.
        at = size;
        return E_FAIL;
    }
    const HRESULT hr = WriteTemplateCopy(stream + at, length);
    at += length;
    return hr;
}

// A `name` below 0x10000 is a resource number carried in the pointer. Any other value is a wide
// name, which must convert exactly to ANSI. The EXCEL resource found is written out as the
// template copy.
HRESULT XlsSave::ExtractEmbeddedBook(HANDLE_PTR module, LPWSTR name)
{
    DeleteTemplateCopy();
    const ResourceTable *table = ResourcesOfModule(module);
    if (!table)
        return E_FAIL;
    const auto number = reinterpret_cast<std::uintptr_t>(name);
    std::optional<std::vector<std::uint8_t>> bytes;
    if (number < 0x10000) {
        bytes = LoadResourceCopy(*table, static_cast<int>(number), "EXCEL");
    } else {
        const std::optional<std::string> ansi = AnsiStrict(name);
        if (!ansi)
            return E_FAIL;
        bytes = LoadResourceCopy(*table, ansi->c_str(), "EXCEL");
    }
    if (!bytes)
        return E_FAIL;
    return WriteTemplateCopy(bytes->data(), bytes->size());
}

} // namespace sheltra
