#include "engine/workbook/CompoundFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "platform/fs/ReplacementFile.h"
#include "platform/text/text.h"

namespace
{

constexpr uint32_t kMaxRegSect = 0xFFFFFFFAu;
constexpr uint32_t kDifSect = 0xFFFFFFFCu;
constexpr uint32_t kFatSect = 0xFFFFFFFDu;
constexpr uint32_t kEndOfChain = 0xFFFFFFFEu;
constexpr uint32_t kFreeSect = 0xFFFFFFFFu;
constexpr uint32_t kNoStream = 0xFFFFFFFFu;

constexpr uint8_t kTypeStorage = 1;
constexpr uint8_t kTypeStream = 2;
constexpr uint8_t kTypeRoot = 5;

constexpr uint32_t kMiniSectorSize = 64;
constexpr uint32_t kMiniStreamCutoff = 4096;
constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDirEntrySize = 128;
// Streams and files are limited to what the engine's 32-bit stream positions reach.
constexpr uint64_t kMaxSize = 0x7FFFFFFFu;

constexpr uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

uint16_t U16(const uint8_t *p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
uint32_t U32(const uint8_t *p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
uint64_t U64(const uint8_t *p)
{
    return uint64_t(U32(p)) | (uint64_t(U32(p + 4)) << 32);
}
void Put16(uint8_t *p, uint16_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t *p, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}
void Put64(uint8_t *p, uint64_t v)
{
    Put32(p, uint32_t(v));
    Put32(p + 4, uint32_t(v >> 32));
}

CfbStatus StatusOfErrno(int error)
{
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return CfbStatus::FileNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
        return CfbStatus::AccessDenied;
    default:
        return CfbStatus::IoError;
    }
}

} // namespace

// One storage or stream of the tree. Streams read from a file keep their place in it until
// their bytes are first needed.
struct CfbNode {
    std::u16string name;
    uint8_t type = kTypeStream;
    CfbClsid clsid{};
    uint32_t stateBits = 0;
    uint64_t created = 0;
    uint64_t modified = 0;

    uint32_t startSector = kEndOfChain;
    uint64_t size = 0;
    bool loaded = true;
    CfbStatus loadStatus = CfbStatus::Ok;
    std::vector<uint8_t> data;
    int openCount = 0;

    std::vector<std::shared_ptr<CfbNode>> children;

    bool IsStorage() const { return type != kTypeStream; }
    bool AnyOpen() const
    {
        if (openCount > 0)
            return true;
        for (const auto &c : children)
            if (c->AnyOpen())
                return true;
        return false;
    }
};

// The image of an opened file and its allocation tables.
struct CompoundFile::Reader {
    std::vector<uint8_t> image;
    uint32_t sectorSize = 512;
    uint32_t sectorCount = 0; // sectors present in the image after the header
    std::vector<uint32_t> fat;
    std::vector<uint32_t> miniFat;
    std::vector<uint8_t> claimed;     // per sector: already part of a chain
    std::vector<uint8_t> miniClaimed; // per mini sector
    std::vector<uint8_t> miniStream;
    bool miniLoaded = false;
    CfbStatus miniStatus = CfbStatus::Ok;
    uint32_t miniStart = kEndOfChain;
    uint64_t miniSize = 0;

    const uint8_t *Sector(uint32_t s, uint32_t &available) const
    {
        uint64_t offset = uint64_t(s + 1) * sectorSize;
        if (offset >= image.size()) {
            available = 0;
            return nullptr;
        }
        available = uint32_t(std::min<uint64_t>(sectorSize, image.size() - offset));
        return image.data() + offset;
    }

    // Follows a chain of the allocation table from start, copying size bytes into out.
    // Every sector is checked against the table and the image and claimed once only.
    CfbStatus ReadChain(uint32_t start, uint64_t size, bool mini, std::vector<uint8_t> &out)
    {
        const std::vector<uint32_t> &table = mini ? miniFat : fat;
        std::vector<uint8_t> &claims = mini ? miniClaimed : claimed;
        uint32_t unit = mini ? kMiniSectorSize : sectorSize;
        uint64_t addressable = mini ? (miniStream.size() + unit - 1) / unit : sectorCount;
        out.clear();
        if (size == 0)
            return CfbStatus::Ok;
        if (size > kMaxSize)
            return CfbStatus::TooLarge;
        uint64_t needed = (size + unit - 1) / unit;
        if (needed > addressable || needed > table.size())
            return CfbStatus::Corrupt;
        out.resize(size_t(size));
        uint32_t sector = start;
        for (uint64_t i = 0; i < needed; ++i) {
            if (sector > kMaxRegSect || sector >= table.size() || sector >= addressable)
                return CfbStatus::Corrupt;
            if (claims[sector])
                return CfbStatus::Corrupt;
            claims[sector] = 1;
            uint64_t at = i * unit;
            uint32_t want = uint32_t(std::min<uint64_t>(unit, size - at));
            if (mini) {
                uint64_t from = uint64_t(sector) * unit;
                uint32_t have = uint32_t(std::min<uint64_t>(want, miniStream.size() - from));
                std::memcpy(out.data() + at, miniStream.data() + from, have);
            } else {
                uint32_t available = 0;
                const uint8_t *p = Sector(sector, available);
                // A file cut inside its last sector reads as zeros there.
                std::memcpy(out.data() + at, p, std::min(want, available));
            }
            sector = table[sector];
        }
        return CfbStatus::Ok;
    }

    // Walks a chain of unknown length (directory, mini FAT) up to its end of chain.
    CfbStatus CollectChain(uint32_t start, std::vector<uint32_t> &sectors)
    {
        sectors.clear();
        uint32_t sector = start;
        while (sector != kEndOfChain) {
            if (sector > kMaxRegSect || sector >= fat.size() || sector >= sectorCount)
                return CfbStatus::Corrupt;
            if (claimed[sector])
                return CfbStatus::Corrupt;
            claimed[sector] = 1;
            sectors.push_back(sector);
            sector = fat[sector];
        }
        return CfbStatus::Ok;
    }

    CfbStatus ChainBytes(const std::vector<uint32_t> &sectors, std::vector<uint8_t> &out) const
    {
        out.assign(sectors.size() * size_t(sectorSize), 0);
        for (size_t i = 0; i < sectors.size(); ++i) {
            uint32_t available = 0;
            const uint8_t *p = Sector(sectors[i], available);
            if (p == nullptr)
                return CfbStatus::Corrupt;
            std::memcpy(out.data() + i * sectorSize, p, available);
        }
        return CfbStatus::Ok;
    }

    CfbStatus LoadMiniStream()
    {
        if (!miniLoaded) {
            miniLoaded = true;
            miniStatus = ReadChain(miniStart, miniSize, false, miniStream);
            if (miniStatus == CfbStatus::Ok)
                miniClaimed.assign((miniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize, 0);
        }
        return miniStatus;
    }

    CfbStatus Parse(std::shared_ptr<CfbNode> &root, int &majorVersion);
    CfbStatus BuildTree(const std::vector<uint8_t> &directory, std::shared_ptr<CfbNode> &root);
};

CfbStatus CompoundFile::Reader::Parse(std::shared_ptr<CfbNode> &root, int &majorVersion)
{
    if (image.size() < 512 || std::memcmp(image.data(), kSignature, 8) != 0)
        return CfbStatus::NotCompoundFile;
    const uint8_t *h = image.data();
    uint16_t major = U16(h + 26);
    uint16_t shift = U16(h + 30);
    if (U16(h + 28) != 0xFFFE)
        return CfbStatus::Corrupt;
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return CfbStatus::Corrupt;
    if (U16(h + 32) != 6)
        return CfbStatus::Corrupt;
    majorVersion = major;
    sectorSize = 1u << shift;
    if (image.size() <= sectorSize)
        return CfbStatus::Corrupt;
    sectorCount = uint32_t((image.size() - sectorSize + sectorSize - 1) / sectorSize);
    claimed.assign(sectorCount, 0);

    uint32_t fatSectors = U32(h + 44);
    uint32_t firstDir = U32(h + 48);
    uint32_t firstMiniFat = U32(h + 60);
    uint32_t miniFatSectors = U32(h + 64);
    uint32_t firstDifat = U32(h + 68);
    uint32_t difatSectors = U32(h + 72);
    if (fatSectors == 0 || fatSectors > sectorCount)
        return CfbStatus::Corrupt;

    std::vector<uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (uint32_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(U32(h + 76 + 4 * i));
    const uint32_t perDifat = sectorSize / 4 - 1;
    uint32_t difat = firstDifat;
    for (uint32_t n = 0; fatList.size() < fatSectors; ++n) {
        if (n >= difatSectors && n >= sectorCount)
            return CfbStatus::Corrupt;
        if (difat > kMaxRegSect || difat >= sectorCount || claimed[difat])
            return CfbStatus::Corrupt;
        claimed[difat] = 1;
        uint32_t available = 0;
        const uint8_t *p = Sector(difat, available);
        if (available < sectorSize)
            return CfbStatus::Corrupt;
        for (uint32_t i = 0; i < perDifat && fatList.size() < fatSectors; ++i)
            fatList.push_back(U32(p + 4 * i));
        difat = U32(p + 4 * perDifat);
    }

    fat.assign(size_t(fatSectors) * (sectorSize / 4), kFreeSect);
    for (uint32_t i = 0; i < fatSectors; ++i) {
        uint32_t s = fatList[i];
        if (s > kMaxRegSect || s >= sectorCount || claimed[s])
            return CfbStatus::Corrupt;
        claimed[s] = 1;
        uint32_t available = 0;
        const uint8_t *p = Sector(s, available);
        for (uint32_t k = 0; k + 4 <= available; k += 4)
            fat[size_t(i) * (sectorSize / 4) + k / 4] = U32(p + k);
    }

    std::vector<uint32_t> chain;
    CfbStatus st = CollectChain(firstDir, chain);
    if (st != CfbStatus::Ok)
        return st;
    if (chain.empty())
        return CfbStatus::Corrupt;
    std::vector<uint8_t> directory;
    if ((st = ChainBytes(chain, directory)) != CfbStatus::Ok)
        return st;

    if (miniFatSectors != 0 && firstMiniFat != kEndOfChain) {
        if ((st = CollectChain(firstMiniFat, chain)) != CfbStatus::Ok)
            return st;
        std::vector<uint8_t> bytes;
        if ((st = ChainBytes(chain, bytes)) != CfbStatus::Ok)
            return st;
        miniFat.resize(bytes.size() / 4);
        for (size_t i = 0; i < miniFat.size(); ++i)
            miniFat[i] = U32(bytes.data() + 4 * i);
    }
    return BuildTree(directory, root);
}

CfbStatus CompoundFile::Reader::BuildTree(const std::vector<uint8_t> &directory,
                                          std::shared_ptr<CfbNode> &root)
{
    const uint32_t count = uint32_t(directory.size() / kDirEntrySize);
    auto entry = [&](uint32_t id) { return directory.data() + size_t(id) * kDirEntrySize; };
    auto makeNode = [&](uint32_t id) {
        const uint8_t *e = entry(id);
        auto node = std::make_shared<CfbNode>();
        uint32_t nameBytes = std::min<uint32_t>(U16(e + 64), 64);
        for (uint32_t i = 0; i + 1 < nameBytes; i += 2) {
            char16_t c = char16_t(U16(e + i));
            if (c == 0)
                break;
            node->name.push_back(c);
        }
        node->type = e[66];
        std::memcpy(node->clsid.data(), e + 80, 16);
        node->stateBits = U32(e + 96);
        node->created = U64(e + 100);
        node->modified = U64(e + 108);
        node->startSector = U32(e + 116);
        // Version 3 files may carry garbage in the high half of the size.
        node->size = sectorSize == 512 ? U32(e + 120) : U64(e + 120);
        return node;
    };

    if (count == 0 || entry(0)[66] != kTypeRoot)
        return CfbStatus::Corrupt;
    std::vector<uint8_t> visited(count, 0);
    visited[0] = 1;
    root = makeNode(0);
    root->loaded = true;
    miniStart = root->startSector;
    miniSize = root->size;

    std::vector<std::pair<CfbNode *, uint32_t>> storages{{root.get(), U32(entry(0) + 76)}};
    std::vector<uint32_t> stack;
    while (!storages.empty()) {
        auto [storage, first] = storages.back();
        storages.pop_back();
        stack.assign(1, first);
        while (!stack.empty()) {
            uint32_t id = stack.back();
            stack.pop_back();
            if (id == kNoStream)
                continue;
            if (id >= count || visited[id])
                return CfbStatus::Corrupt;
            visited[id] = 1;
            const uint8_t *e = entry(id);
            stack.push_back(U32(e + 68));
            stack.push_back(U32(e + 72));
            uint8_t type = e[66];
            if (type == 0)
                continue; // an unused entry left in the tree: nothing to keep
            if (type != kTypeStorage && type != kTypeStream)
                return CfbStatus::Corrupt;
            auto node = makeNode(id);
            if (type == kTypeStream) {
                node->loaded = false;
                // Refused when read, so that one bad entry does not hide the others.
                if (node->size > kMaxSize)
                    node->loadStatus = CfbStatus::TooLarge;
            } else {
                node->startSector = 0;
                node->size = 0;
                storages.emplace_back(node.get(), U32(e + 76));
            }
            storage->children.push_back(std::move(node));
        }
    }
    return CfbStatus::Ok;
}

// ---------------------------------------------------------------------------------------------

namespace
{

// Upper case as the directory compares names: ASCII, Latin-1, Greek, Cyrillic and full-width
// Latin letters.
char16_t CfbUpper(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 0x20);
    if (c < 0x80)
        return c;
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return char16_t(c - 0x20);
    if (c == 0xFF)
        return 0x178;
    if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2)
        return char16_t(c - 0x20);
    if (c >= 0x430 && c <= 0x44F)
        return char16_t(c - 0x20);
    if (c >= 0x450 && c <= 0x45F)
        return char16_t(c - 0x50);
    if (c >= 0xFF41 && c <= 0xFF5A)
        return char16_t(c - 0x20);
    return c;
}

} // namespace

bool CfbNameValid(std::u16string_view name)
{
    if (name.empty() || name.size() > 31)
        return false;
    for (char16_t c : name)
        if (c == u'/' || c == u'\\' || c == u':' || c == u'!' || c == 0)
            return false;
    return true;
}

int CfbCompareNames(std::u16string_view a, std::u16string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    for (size_t i = 0; i < a.size(); ++i) {
        char16_t x = CfbUpper(a[i]), y = CfbUpper(b[i]);
        if (x != y)
            return x < y ? -1 : 1;
    }
    return 0;
}

const char *CfbStatusText(CfbStatus status)
{
    switch (status) {
    case CfbStatus::Ok:
        return "ok";
    case CfbStatus::FileNotFound:
        return "file not found";
    case CfbStatus::AccessDenied:
        return "access denied";
    case CfbStatus::NotCompoundFile:
        return "not a compound file";
    case CfbStatus::Corrupt:
        return "compound file damaged";
    case CfbStatus::NotFound:
        return "no such element";
    case CfbStatus::AlreadyExists:
        return "element exists";
    case CfbStatus::InvalidName:
        return "invalid element name";
    case CfbStatus::ReadOnly:
        return "opened read-only";
    case CfbStatus::InUse:
        return "element is open";
    case CfbStatus::IoError:
        return "input/output error";
    case CfbStatus::TooLarge:
        return "too large";
    case CfbStatus::Closed:
        return "closed";
    }
    return "unknown";
}

bool ParseClsid(std::string_view text, CfbClsid &out)
{
    // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    if (text.size() != 38 || text.front() != '{' || text.back() != '}')
        return false;
    auto hex = [&](size_t at, int digits, uint64_t &value) {
        value = 0;
        for (int i = 0; i < digits; ++i) {
            char c = text[at + i];
            int d = (c >= '0' && c <= '9')   ? c - '0'
                    : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                    : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                             : -1;
            if (d < 0)
                return false;
            value = value * 16 + uint64_t(d);
        }
        return true;
    };
    if (text[9] != '-' || text[14] != '-' || text[19] != '-' || text[24] != '-')
        return false;
    uint64_t d1, d2, d3, b;
    if (!hex(1, 8, d1) || !hex(10, 4, d2) || !hex(15, 4, d3))
        return false;
    Put32(out.data(), uint32_t(d1));
    Put16(out.data() + 4, uint16_t(d2));
    Put16(out.data() + 6, uint16_t(d3));
    const size_t pos[8] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (int i = 0; i < 8; ++i) {
        if (!hex(pos[i], 2, b))
            return false;
        out[8 + i] = uint8_t(b);
    }
    return true;
}

// ---- CompoundStream ---------------------------------------------------------------------------

CompoundStream::CompoundStream(CompoundFile *file, std::shared_ptr<CfbNode> node)
    : file_(file), node_(std::move(node))
{
    ++node_->openCount;
}

CompoundStream::~CompoundStream()
{
    --node_->openCount;
}

uint64_t CompoundStream::Size() const
{
    return node_->data.size();
}

std::string CompoundStream::Name() const
{
    return text::fromUtf16(node_->name, true);
}

bool CompoundStream::Seek(int64_t offset, CfbSeek origin, uint64_t *newPosition)
{
    int64_t base = origin == CfbSeek::Begin     ? 0
                   : origin == CfbSeek::Current ? int64_t(position_)
                                                : int64_t(node_->data.size());
    if ((offset < 0 && base + offset < 0) || (offset > 0 && base > INT64_MAX - offset))
        return false;
    position_ = uint64_t(base + offset);
    if (newPosition)
        *newPosition = position_;
    return true;
}

uint32_t CompoundStream::Read(void *buffer, uint32_t count)
{
    const auto &data = node_->data;
    if (position_ >= data.size())
        return 0;
    uint32_t n = uint32_t(std::min<uint64_t>(count, data.size() - position_));
    std::memcpy(buffer, data.data() + position_, n);
    position_ += n;
    return n;
}

uint32_t CompoundStream::Write(const void *data, uint32_t count)
{
    if (!file_->writable_ || count == 0)
        return 0;
    if (position_ > kMaxSize || count > kMaxSize - position_)
        return 0;
    auto &bytes = node_->data;
    if (position_ + count > bytes.size())
        bytes.resize(size_t(position_ + count), 0);
    std::memcpy(bytes.data() + position_, data, count);
    position_ += count;
    return count;
}

CfbStatus CompoundStream::SetSize(uint64_t size)
{
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    if (size > kMaxSize)
        return CfbStatus::TooLarge;
    node_->data.resize(size_t(size), 0);
    return CfbStatus::Ok;
}

// ---- CompoundStorage --------------------------------------------------------------------------

CompoundStorage::CompoundStorage(CompoundFile *file, std::shared_ptr<CfbNode> node)
    : file_(file), node_(std::move(node))
{
    ++node_->openCount;
}

CompoundStorage::~CompoundStorage()
{
    --node_->openCount;
}

namespace
{

std::shared_ptr<CfbNode> *FindChild(CfbNode &storage, const std::u16string &name)
{
    for (auto &c : storage.children)
        if (CfbNamesEqual(c->name, name))
            return &c;
    return nullptr;
}

} // namespace

CfbStatus CompoundStorage::OpenStream(std::string_view name, std::unique_ptr<CompoundStream> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    auto *child = FindChild(*node_, text::toUtf16(name, true));
    if (child == nullptr || (*child)->IsStorage())
        return CfbStatus::NotFound;
    CfbStatus st = file_->LoadStream(**child);
    if (st != CfbStatus::Ok)
        return st;
    out.reset(new CompoundStream(file_, *child));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::CreateStream(std::string_view name, std::unique_ptr<CompoundStream> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    std::u16string wide = text::toUtf16(name, true);
    if (!CfbNameValid(wide))
        return CfbStatus::InvalidName;
    auto node = std::make_shared<CfbNode>();
    node->name = wide;
    node->type = kTypeStream;
    if (auto *child = FindChild(*node_, wide)) {
        if ((*child)->AnyOpen())
            return CfbStatus::InUse;
        *child = node;
    } else {
        node_->children.push_back(node);
    }
    out.reset(new CompoundStream(file_, node));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::OpenStorage(std::string_view name, std::unique_ptr<CompoundStorage> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    auto *child = FindChild(*node_, text::toUtf16(name, true));
    if (child == nullptr || !(*child)->IsStorage())
        return CfbStatus::NotFound;
    out.reset(new CompoundStorage(file_, *child));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::CreateStorage(std::string_view name, std::unique_ptr<CompoundStorage> &out)
{
    out.reset();
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    std::u16string wide = text::toUtf16(name, true);
    if (!CfbNameValid(wide))
        return CfbStatus::InvalidName;
    auto node = std::make_shared<CfbNode>();
    node->name = wide;
    node->type = kTypeStorage;
    node->startSector = 0;
    if (auto *child = FindChild(*node_, wide)) {
        if ((*child)->AnyOpen())
            return CfbStatus::InUse;
        *child = node;
    } else {
        node_->children.push_back(node);
    }
    out.reset(new CompoundStorage(file_, node));
    return CfbStatus::Ok;
}

CfbStatus CompoundStorage::DestroyElement(std::string_view name)
{
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    auto *child = FindChild(*node_, text::toUtf16(name, true));
    if (child == nullptr)
        return CfbStatus::NotFound;
    if ((*child)->AnyOpen())
        return CfbStatus::InUse;
    node_->children.erase(node_->children.begin() + (child - node_->children.data()));
    return CfbStatus::Ok;
}

bool CompoundStorage::Exists(std::string_view name) const
{
    return FindChild(*node_, text::toUtf16(name, true)) != nullptr;
}

std::vector<CfbElementInfo> CompoundStorage::Elements() const
{
    std::vector<CfbNode *> nodes;
    for (auto &c : node_->children)
        nodes.push_back(c.get());
    std::sort(nodes.begin(), nodes.end(),
              [](CfbNode *a, CfbNode *b) { return CfbCompareNames(a->name, b->name) < 0; });
    std::vector<CfbElementInfo> out;
    for (CfbNode *n : nodes) {
        CfbElementInfo info;
        info.name = text::fromUtf16(n->name, true);
        info.type = n->IsStorage() ? CfbElementType::Storage : CfbElementType::Stream;
        info.size = n->IsStorage() ? 0 : (n->loaded ? n->data.size() : n->size);
        out.push_back(std::move(info));
    }
    return out;
}

CfbClsid CompoundStorage::Clsid() const
{
    return node_->clsid;
}

CfbStatus CompoundStorage::SetClass(const CfbClsid &clsid)
{
    if (!file_->IsOpen())
        return CfbStatus::Closed;
    if (!file_->writable_)
        return CfbStatus::ReadOnly;
    node_->clsid = clsid;
    return CfbStatus::Ok;
}

// ---- CompoundFile -----------------------------------------------------------------------------

CompoundFile::CompoundFile() = default;
CompoundFile::~CompoundFile() = default;

void CompoundFile::Close()
{
    root_.reset();
    reader_.reset();
    path_.clear();
    writable_ = false;
    majorVersion_ = 3;
}

std::unique_ptr<CompoundStorage> CompoundFile::Root()
{
    if (!root_)
        return nullptr;
    return std::unique_ptr<CompoundStorage>(new CompoundStorage(this, root_));
}

CfbStatus CompoundFile::Open(const std::string &path, bool writable)
{
    Close();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return StatusOfErrno(errno);
    struct stat info {
    };
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return CfbStatus::AccessDenied;
    }
    if (uint64_t(info.st_size) > kMaxSize) {
        ::close(fd);
        return CfbStatus::TooLarge;
    }
    if (writable && ::access(path.c_str(), W_OK) != 0) {
        ::close(fd);
        return CfbStatus::AccessDenied;
    }
    auto reader = std::make_unique<Reader>();
    reader->image.resize(size_t(info.st_size));
    size_t done = 0;
    while (done < reader->image.size()) {
        ssize_t n = ::read(fd, reader->image.data() + done, reader->image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    reader->image.resize(done);

    std::shared_ptr<CfbNode> root;
    int major = 3;
    CfbStatus st = reader->Parse(root, major);
    if (st != CfbStatus::Ok)
        return st;
    root_ = std::move(root);
    reader_ = std::move(reader);
    majorVersion_ = major;
    path_ = path;
    writable_ = writable;
    return CfbStatus::Ok;
}

CfbStatus CompoundFile::Create(const std::string &path)
{
    Close();
    root_ = std::make_shared<CfbNode>();
    root_->name = u"Root Entry";
    root_->type = kTypeRoot;
    path_ = path;
    writable_ = true;
    // The empty file only claims the path: the book's own writing replaces it, so waiting for the
    // disk here would be spent on bytes nobody will read.
    CfbStatus st = Save(false);
    if (st != CfbStatus::Ok)
        Close();
    return st;
}

CfbStatus CompoundFile::LoadStream(CfbNode &node)
{
    if (node.loaded)
        return CfbStatus::Ok;
    if (node.loadStatus != CfbStatus::Ok)
        return node.loadStatus;
    if (!reader_)
        return CfbStatus::Closed;
    CfbStatus st = CfbStatus::Ok;
    if (node.size < kMiniStreamCutoff && node.size > 0) {
        st = reader_->LoadMiniStream();
        if (st == CfbStatus::Ok)
            st = reader_->ReadChain(node.startSector, node.size, true, node.data);
    } else {
        st = reader_->ReadChain(node.startSector, node.size, false, node.data);
    }
    if (st != CfbStatus::Ok) {
        node.data.clear();
        node.data.shrink_to_fit();
        node.loadStatus = st;
        return st;
    }
    node.loaded = true;
    return CfbStatus::Ok;
}

CfbStatus CompoundFile::LoadAllStreams(CfbNode &storage)
{
    std::vector<CfbNode *> pending{&storage};
    while (!pending.empty()) {
        CfbNode *s = pending.back();
        pending.pop_back();
        for (auto &c : s->children) {
            if (c->IsStorage()) {
                pending.push_back(c.get());
            } else {
                CfbStatus st = LoadStream(*c);
                if (st != CfbStatus::Ok)
                    return st;
            }
        }
    }
    return CfbStatus::Ok;
}

namespace
{

struct DirSlot {
    CfbNode *node;
    uint32_t left = kNoStream;
    uint32_t right = kNoStream;
    uint32_t child = kNoStream;
    uint8_t color = 1; // black
    uint32_t start = kEndOfChain;
    uint64_t size = 0;
};

// Gives the sorted ids [first, last) the shape of a balanced tree and answers the id at its
// top. Built by halving, every path from the top to a missing child has the same length up to
// one; the nodes of the last, incomplete level are red and all others black, which makes a
// valid red-black tree.
uint32_t BuildSiblingTree(std::vector<DirSlot> &slots, const std::vector<uint32_t> &ids, size_t first,
                          size_t last, int depth, int redDepth)
{
    if (first >= last)
        return kNoStream;
    size_t mid = first + (last - first) / 2;
    DirSlot &slot = slots[ids[mid]];
    slot.color = depth == redDepth ? 0 : 1;
    slot.left = BuildSiblingTree(slots, ids, first, mid, depth + 1, redDepth);
    slots[ids[mid]].right = BuildSiblingTree(slots, ids, mid + 1, last, depth + 1, redDepth);
    return ids[mid];
}

} // namespace

CfbStatus CompoundFile::WriteImage(std::vector<uint8_t> &image)
{
    const uint32_t sectorSize = 512;
    const uint32_t perSector = sectorSize / 4;

    // Directory ids in depth-first order, the root first.
    std::vector<DirSlot> slots;
    slots.push_back({root_.get()});
    for (size_t i = 0; i < slots.size(); ++i) {
        CfbNode *s = slots[i].node;
        if (!s->IsStorage())
            continue;
        std::vector<CfbNode *> kids;
        for (auto &c : s->children)
            kids.push_back(c.get());
        std::stable_sort(kids.begin(), kids.end(),
                         [](CfbNode *a, CfbNode *b) { return CfbCompareNames(a->name, b->name) < 0; });
        std::vector<uint32_t> ids;
        for (CfbNode *k : kids) {
            ids.push_back(uint32_t(slots.size()));
            slots.push_back({k});
        }
        // Levels 0 .. full-1 are complete; a partial level `full` gets the red nodes.
        int full = 0;
        while ((size_t(1) << (full + 1)) - 1 <= ids.size())
            ++full;
        int redDepth = ((size_t(1) << full) - 1 == ids.size()) ? -1 : full;
        slots[i].child = BuildSiblingTree(slots, ids, 0, ids.size(), 0, redDepth);
    }

    // Streams below the cutoff live in the mini stream, the others in sectors of their own.
    std::vector<uint8_t> mini;
    std::vector<uint32_t> miniFat;
    uint32_t dataSectors = 0;
    for (auto &slot : slots) {
        CfbNode *n = slot.node;
        if (n->IsStorage()) {
            slot.start = 0;
            continue;
        }
        slot.size = n->data.size();
        if (slot.size == 0) {
            slot.start = kEndOfChain;
        } else if (slot.size < kMiniStreamCutoff) {
            uint32_t first = uint32_t(miniFat.size());
            uint32_t count = uint32_t((slot.size + kMiniSectorSize - 1) / kMiniSectorSize);
            for (uint32_t k = 0; k < count; ++k)
                miniFat.push_back(k + 1 < count ? first + k + 1 : kEndOfChain);
            mini.insert(mini.end(), n->data.begin(), n->data.end());
            mini.resize(size_t(miniFat.size()) * kMiniSectorSize, 0);
            slot.start = first;
        } else {
            slot.start = dataSectors;
            dataSectors += uint32_t((slot.size + sectorSize - 1) / sectorSize);
        }
    }
    const uint32_t miniSectors = uint32_t((mini.size() + sectorSize - 1) / sectorSize);
    const uint32_t dirSectors = uint32_t((slots.size() * kDirEntrySize + sectorSize - 1) / sectorSize);
    const uint32_t miniFatSectors = uint32_t((miniFat.size() + perSector - 1) / perSector);
    const uint64_t base = uint64_t(dataSectors) + miniSectors + dirSectors + miniFatSectors;
    uint64_t fatSectors = 1, difatSectors = 0;
    for (;;) {
        uint64_t total = base + fatSectors + difatSectors;
        uint64_t needFat = (total + perSector - 1) / perSector;
        uint64_t needDifat = needFat > kHeaderDifatEntries
                                 ? (needFat - kHeaderDifatEntries + perSector - 2) / (perSector - 1)
                                 : 0;
        if (needFat == fatSectors && needDifat == difatSectors)
            break;
        fatSectors = std::max(fatSectors, needFat);
        difatSectors = std::max(difatSectors, needDifat);
    }
    const uint64_t totalSectors = base + fatSectors + difatSectors;
    if ((totalSectors + 1) * sectorSize > kMaxSize)
        return CfbStatus::TooLarge;

    const uint32_t miniStart = dataSectors;
    const uint32_t dirStart = miniStart + miniSectors;
    const uint32_t miniFatStart = dirStart + dirSectors;
    const uint32_t fatStart = miniFatStart + miniFatSectors;
    const uint32_t difatStart = fatStart + uint32_t(fatSectors);

    std::vector<uint32_t> fat(size_t(fatSectors) * perSector, kFreeSect);
    auto chain = [&](uint32_t first, uint32_t count) {
        for (uint32_t k = 0; k < count; ++k)
            fat[first + k] = k + 1 < count ? first + k + 1 : kEndOfChain;
    };
    for (auto &slot : slots)
        if (!slot.node->IsStorage() && slot.size >= kMiniStreamCutoff)
            chain(slot.start, uint32_t((slot.size + sectorSize - 1) / sectorSize));
    chain(miniStart, miniSectors);
    chain(dirStart, dirSectors);
    chain(miniFatStart, miniFatSectors);
    for (uint32_t k = 0; k < fatSectors; ++k)
        fat[fatStart + k] = kFatSect;
    for (uint32_t k = 0; k < difatSectors; ++k)
        fat[difatStart + k] = kDifSect;

    image.assign(size_t(totalSectors + 1) * sectorSize, 0);
    auto sector = [&](uint32_t s) { return image.data() + size_t(s + 1) * sectorSize; };

    uint8_t *h = image.data();
    std::memcpy(h, kSignature, 8);
    Put16(h + 24, 0x003E);
    Put16(h + 26, 3);
    Put16(h + 28, 0xFFFE);
    Put16(h + 30, 9);
    Put16(h + 32, 6);
    Put32(h + 44, uint32_t(fatSectors));
    Put32(h + 48, dirStart);
    Put32(h + 56, kMiniStreamCutoff);
    Put32(h + 60, miniFatSectors ? miniFatStart : kEndOfChain);
    Put32(h + 64, miniFatSectors);
    Put32(h + 68, difatSectors ? difatStart : kEndOfChain);
    Put32(h + 72, uint32_t(difatSectors));
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        Put32(h + 76 + 4 * i, i < fatSectors ? fatStart + i : kFreeSect);
    for (uint32_t d = 0; d < difatSectors; ++d) {
        uint8_t *p = sector(difatStart + d);
        for (uint32_t i = 0; i < perSector - 1; ++i) {
            uint64_t index = kHeaderDifatEntries + uint64_t(d) * (perSector - 1) + i;
            Put32(p + 4 * i, index < fatSectors ? fatStart + uint32_t(index) : kFreeSect);
        }
        Put32(p + 4 * (perSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    for (size_t i = 0; i < fat.size(); ++i)
        Put32(sector(fatStart) + 4 * i, fat[i]);
    for (size_t i = 0; i < miniFat.size(); ++i)
        Put32(sector(miniFatStart) + 4 * i, miniFat[i]);
    for (size_t i = miniFat.size(); i < size_t(miniFatSectors) * perSector; ++i)
        Put32(sector(miniFatStart) + 4 * i, kFreeSect);
    if (!mini.empty())
        std::memcpy(sector(miniStart), mini.data(), mini.size());
    for (auto &slot : slots)
        if (!slot.node->IsStorage() && slot.size >= kMiniStreamCutoff)
            std::memcpy(sector(slot.start), slot.node->data.data(), size_t(slot.size));

    uint8_t *dir = sector(dirStart);
    for (size_t i = 0; i < size_t(dirSectors) * sectorSize / kDirEntrySize; ++i) {
        uint8_t *e = dir + i * kDirEntrySize;
        Put32(e + 68, kNoStream);
        Put32(e + 72, kNoStream);
        Put32(e + 76, kNoStream);
        if (i >= slots.size())
            continue;
        const DirSlot &slot = slots[i];
        const CfbNode *n = slot.node;
        size_t chars = std::min<size_t>(n->name.size(), 31);
        for (size_t k = 0; k < chars; ++k)
            Put16(e + 2 * k, uint16_t(n->name[k]));
        Put16(e + 64, uint16_t((chars + 1) * 2));
        e[66] = i == 0 ? kTypeRoot : n->type;
        e[67] = i == 0 ? 1 : slot.color;
        Put32(e + 68, slot.left);
        Put32(e + 72, slot.right);
        Put32(e + 76, n->IsStorage() ? slot.child : kNoStream);
        std::memcpy(e + 80, n->clsid.data(), 16);
        Put32(e + 96, n->stateBits);
        Put64(e + 100, n->created);
        Put64(e + 108, n->modified);
        if (i == 0) {
            Put32(e + 116, miniSectors ? miniStart : kEndOfChain);
            Put64(e + 120, mini.size());
        } else {
            Put32(e + 116, slot.start);
            Put64(e + 120, slot.size);
        }
    }
    return CfbStatus::Ok;
}

CfbStatus CompoundFile::Commit()
{
    return Save(true);
}

CfbStatus CompoundFile::Save(bool flushToDisk)
{
    if (!root_)
        return CfbStatus::Closed;
    if (!writable_)
        return CfbStatus::Ok;
    CfbStatus st = LoadAllStreams(*root_);
    if (st != CfbStatus::Ok)
        return st;
    std::vector<uint8_t> image;
    if ((st = WriteImage(image)) != CfbStatus::Ok)
        return st;

    // A new file beside the old one, renamed over it only once it is complete on disk.
    files::ReplacementFile replacement;
    if (!replacement.Open(path_))
        return StatusOfErrno(errno);
    if (!replacement.Write(image.data(), image.size()) ||
        !replacement.Commit(flushToDisk ? files::ReplacementFile::Flush::Yes
                                        : files::ReplacementFile::Flush::No)) {
        const int error = errno;
        replacement.Abandon();
        return error == ENOSPC ? CfbStatus::IoError : StatusOfErrno(error);
    }
    // Every stream now lives in memory; the old image is no longer needed.
    reader_.reset();
    return CfbStatus::Ok;
}
