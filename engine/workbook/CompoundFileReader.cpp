// Reading a compound file: the header, the allocation tables and the directory checked against
// the file's own size, and streams loaded when first opened.
#include "engine/workbook/CompoundFileParts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

using namespace wb;

using namespace cfb;

CfbStatus cfb::StatusOfErrno(int error)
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

CfbStatus CompoundFile::Reader::ReadChain(uint32_t start, uint64_t size, bool mini, std::vector<uint8_t> &out)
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

CfbStatus CompoundFile::Reader::CollectChain(uint32_t start, std::vector<uint32_t> &sectors)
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

CfbStatus CompoundFile::Reader::ChainBytes(const std::vector<uint32_t> &sectors,
                                           std::vector<uint8_t> &out) const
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

CfbStatus CompoundFile::Reader::LoadMiniStream()
{
    if (!miniLoaded) {
        miniLoaded = true;
        miniStatus = ReadChain(miniStart, miniSize, false, miniStream);
        if (miniStatus == CfbStatus::Ok)
            miniClaimed.assign((miniStream.size() + kMiniSectorSize - 1) / kMiniSectorSize, 0);
    }
    return miniStatus;
}

CfbStatus CompoundFile::Reader::Parse(std::shared_ptr<CfbNode> &root, int &majorVersion)
{
    if (image.size() < 512 || std::memcmp(image.data(), kSignature, 8) != 0)
        return CfbStatus::NotCompoundFile;
    const uint8_t *h = image.data();
    uint16_t major = wb::GetU16(h + 26);
    uint16_t shift = wb::GetU16(h + 30);
    if (wb::GetU16(h + 28) != 0xFFFE)
        return CfbStatus::Corrupt;
    if (!((major == 3 && shift == 9) || (major == 4 && shift == 12)))
        return CfbStatus::Corrupt;
    if (wb::GetU16(h + 32) != 6)
        return CfbStatus::Corrupt;
    majorVersion = major;
    sectorSize = 1u << shift;
    if (image.size() <= sectorSize)
        return CfbStatus::Corrupt;
    sectorCount = uint32_t((image.size() - sectorSize + sectorSize - 1) / sectorSize);
    claimed.assign(sectorCount, 0);

    uint32_t fatSectors = wb::GetU32(h + 44);
    uint32_t firstDir = wb::GetU32(h + 48);
    uint32_t firstMiniFat = wb::GetU32(h + 60);
    uint32_t miniFatSectors = wb::GetU32(h + 64);
    uint32_t firstDifat = wb::GetU32(h + 68);
    uint32_t difatSectors = wb::GetU32(h + 72);
    if (fatSectors == 0 || fatSectors > sectorCount)
        return CfbStatus::Corrupt;

    std::vector<uint32_t> fatList;
    fatList.reserve(fatSectors);
    for (uint32_t i = 0; i < kHeaderDifatEntries && fatList.size() < fatSectors; ++i)
        fatList.push_back(wb::GetU32(h + 76 + 4 * i));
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
            fatList.push_back(wb::GetU32(p + 4 * i));
        difat = wb::GetU32(p + 4 * perDifat);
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
            fat[size_t(i) * (sectorSize / 4) + k / 4] = wb::GetU32(p + k);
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
            miniFat[i] = wb::GetU32(bytes.data() + 4 * i);
    }
    return BuildTree(directory, root);
}

bool wb::CfbEndsEarly(const std::vector<uint8_t> &image)
{
    if (image.size() < 512 || std::memcmp(image.data(), kSignature, 8) != 0)
        return false;
    const uint16_t shift = wb::GetU16(image.data() + 30);
    if (shift != 9 && shift != 12)
        return false;
    const uint64_t sectorSize = 1u << shift;
    const uint64_t entriesPerSector = sectorSize / 4;
    const uint64_t present = image.size() > sectorSize ? (image.size() - 1) / sectorSize : 0;
    // A table of more sectors than any file the engine reads is damaged, not cut.
    const uint64_t fatSectors = wb::GetU32(image.data() + 44);
    if (fatSectors == 0 || fatSectors * entriesPerSector * sectorSize > 2 * kMaxSize)
        return false;
    // A compound file is written in whole sectors: one that ends inside a sector was cut there.
    if (image.size() % sectorSize != 0 && image.size() > sectorSize)
        return true;
    const uint64_t described = fatSectors * entriesPerSector;
    const uint32_t listed = uint32_t(std::min<uint64_t>(fatSectors, kHeaderDifatEntries));
    for (uint32_t i = 0; i < listed; ++i) {
        const uint32_t at = wb::GetU32(image.data() + 76 + 4 * i);
        if (at >= described)
            return false;
        if (at >= present)
            return true;
        // The sectors this part of the table marks as used.
        const uint8_t *entries = image.data() + (uint64_t(at) + 1) * sectorSize;
        const uint64_t available =
            std::min<uint64_t>(sectorSize, image.size() - (uint64_t(at) + 1) * sectorSize);
        for (uint64_t k = 0; k + 4 <= available; k += 4)
            if (wb::GetU32(entries + k) != kFreeSect && i * entriesPerSector + k / 4 >= present)
                return true;
    }
    return false;
}

CfbStatus CompoundFile::Reader::BuildTree(const std::vector<uint8_t> &directory,
                                          std::shared_ptr<CfbNode> &root)
{
    const uint32_t count = uint32_t(directory.size() / kDirEntrySize);
    auto entry = [&](uint32_t id) { return directory.data() + size_t(id) * kDirEntrySize; };
    auto makeNode = [&](uint32_t id) {
        const uint8_t *e = entry(id);
        auto node = std::make_shared<CfbNode>();
        uint32_t nameBytes = std::min<uint32_t>(wb::GetU16(e + 64), 64);
        for (uint32_t i = 0; i + 1 < nameBytes; i += 2) {
            char16_t c = char16_t(wb::GetU16(e + i));
            if (c == 0)
                break;
            node->name.push_back(c);
        }
        node->type = e[66];
        std::memcpy(node->clsid.data(), e + 80, 16);
        node->stateBits = wb::GetU32(e + 96);
        node->created = wb::GetU64(e + 100);
        node->modified = wb::GetU64(e + 108);
        node->startSector = wb::GetU32(e + 116);
        // Version 3 files may carry garbage in the high half of the size.
        node->size = sectorSize == 512 ? wb::GetU32(e + 120) : wb::GetU64(e + 120);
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

    std::vector<std::pair<CfbNode *, uint32_t>> storages{{root.get(), wb::GetU32(entry(0) + 76)}};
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
            stack.push_back(wb::GetU32(e + 68));
            stack.push_back(wb::GetU32(e + 72));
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
                storages.emplace_back(node.get(), wb::GetU32(e + 76));
            }
            storage->children.push_back(std::move(node));
        }
    }
    return CfbStatus::Ok;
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
    std::vector<uint8_t> image(size_t(info.st_size));
    size_t done = 0;
    while (done < image.size()) {
        ssize_t n = ::read(fd, image.data() + done, image.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    image.resize(done);
    return OpenImage(path, std::move(image), writable);
}

CfbStatus CompoundFile::OpenImage(const std::string &path, std::vector<uint8_t> image, bool writable)
{
    Close();
    if (image.size() > kMaxSize)
        return CfbStatus::TooLarge;
    auto reader = std::make_unique<Reader>();
    reader->image = std::move(image);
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
