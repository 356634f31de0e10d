// Writing a compound file: the whole tree laid out as a version 3 image and put in place of the
// old file only once complete.
#include "engine/workbook/CompoundFileParts.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/fs/ReplacementFile.h"

using namespace wb;

using namespace cfb;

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
    // A book's file holds a handful of entries: room for them at once, not grown one by one.
    std::vector<DirSlot> slots;
    slots.reserve(16);
    slots.push_back({root_.get()});
    std::vector<CfbNode *> kids;
    std::vector<uint32_t> ids;
    for (size_t i = 0; i < slots.size(); ++i) {
        CfbNode *s = slots[i].node;
        if (!s->IsStorage())
            continue;
        kids.clear();
        for (auto &c : s->children)
            kids.push_back(c.get());
        std::stable_sort(kids.begin(), kids.end(),
                         [](CfbNode *a, CfbNode *b) { return CfbCompareNames(a->name, b->name) < 0; });
        ids.clear();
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
    wb::PutU16(h + 24, 0x003E);
    wb::PutU16(h + 26, 3);
    wb::PutU16(h + 28, 0xFFFE);
    wb::PutU16(h + 30, 9);
    wb::PutU16(h + 32, 6);
    wb::PutU32(h + 44, uint32_t(fatSectors));
    wb::PutU32(h + 48, dirStart);
    wb::PutU32(h + 56, kMiniStreamCutoff);
    wb::PutU32(h + 60, miniFatSectors ? miniFatStart : kEndOfChain);
    wb::PutU32(h + 64, miniFatSectors);
    wb::PutU32(h + 68, difatSectors ? difatStart : kEndOfChain);
    wb::PutU32(h + 72, uint32_t(difatSectors));
    for (uint32_t i = 0; i < kHeaderDifatEntries; ++i)
        wb::PutU32(h + 76 + 4 * i, i < fatSectors ? fatStart + i : kFreeSect);
    for (uint32_t d = 0; d < difatSectors; ++d) {
        uint8_t *p = sector(difatStart + d);
        for (uint32_t i = 0; i < perSector - 1; ++i) {
            uint64_t index = kHeaderDifatEntries + uint64_t(d) * (perSector - 1) + i;
            wb::PutU32(p + 4 * i, index < fatSectors ? fatStart + uint32_t(index) : kFreeSect);
        }
        wb::PutU32(p + 4 * (perSector - 1), d + 1 < difatSectors ? difatStart + d + 1 : kEndOfChain);
    }
    for (size_t i = 0; i < fat.size(); ++i)
        wb::PutU32(sector(fatStart) + 4 * i, fat[i]);
    for (size_t i = 0; i < miniFat.size(); ++i)
        wb::PutU32(sector(miniFatStart) + 4 * i, miniFat[i]);
    for (size_t i = miniFat.size(); i < size_t(miniFatSectors) * perSector; ++i)
        wb::PutU32(sector(miniFatStart) + 4 * i, kFreeSect);
    if (!mini.empty())
        std::memcpy(sector(miniStart), mini.data(), mini.size());
    for (auto &slot : slots)
        if (!slot.node->IsStorage() && slot.size >= kMiniStreamCutoff)
            std::memcpy(sector(slot.start), slot.node->data.data(), size_t(slot.size));

    uint8_t *dir = sector(dirStart);
    for (size_t i = 0; i < size_t(dirSectors) * sectorSize / kDirEntrySize; ++i) {
        uint8_t *e = dir + i * kDirEntrySize;
        wb::PutU32(e + 68, kNoStream);
        wb::PutU32(e + 72, kNoStream);
        wb::PutU32(e + 76, kNoStream);
        if (i >= slots.size())
            continue;
        const DirSlot &slot = slots[i];
        const CfbNode *n = slot.node;
        size_t chars = std::min<size_t>(n->name.size(), 31);
        for (size_t k = 0; k < chars; ++k)
            wb::PutU16(e + 2 * k, uint16_t(n->name[k]));
        wb::PutU16(e + 64, uint16_t((chars + 1) * 2));
        e[66] = i == 0 ? kTypeRoot : n->type;
        e[67] = i == 0 ? 1 : slot.color;
        wb::PutU32(e + 68, slot.left);
        wb::PutU32(e + 72, slot.right);
        wb::PutU32(e + 76, n->IsStorage() ? slot.child : kNoStream);
        std::memcpy(e + 80, n->clsid.data(), 16);
        wb::PutU32(e + 96, n->stateBits);
        wb::PutU64(e + 100, n->created);
        wb::PutU64(e + 108, n->modified);
        if (i == 0) {
            wb::PutU32(e + 116, miniSectors ? miniStart : kEndOfChain);
            wb::PutU64(e + 120, mini.size());
        } else {
            wb::PutU32(e + 116, slot.start);
            wb::PutU64(e + 120, slot.size);
        }
    }
    return CfbStatus::Ok;
}

CfbStatus CompoundFile::Commit()
{
    return Save(flushOnCommit_);
}

CfbStatus CompoundFile::Save(bool flushToDisk)
{
    if (!root_)
        return CfbStatus::Closed;
    if (!writable_)
        return CfbStatus::Ok;
    writeRefusal_ = 0;
    CfbStatus st = LoadAllStreams(*root_);
    if (st != CfbStatus::Ok)
        return st;
    // The image is laid out in a buffer the thread keeps from one book to the next (a report's
    // pages are written one after another, each a new allocation of the same size otherwise);
    // one grown past a few megabytes for a large book is let go after it.
    thread_local std::vector<uint8_t> image;
    struct Release {
        ~Release()
        {
            if (image.capacity() > (4u << 20))
                std::vector<uint8_t>().swap(image);
        }
    } release;
    if ((st = WriteImage(image)) != CfbStatus::Ok)
        return st;

    // A new file beside the old one, renamed over it only once it is complete on disk.
    files::ReplacementFile replacement;
    if (!replacement.Open(path_)) {
        writeRefusal_ = errno;
        return StatusOfErrno(writeRefusal_);
    }
    if (!replacement.Write(image.data(), image.size()) ||
        !replacement.Commit(flushToDisk ? files::ReplacementFile::Flush::Yes
                                        : files::ReplacementFile::Flush::No)) {
        const int error = writeRefusal_ = errno;
        replacement.Abandon();
        return error == ENOSPC ? CfbStatus::IoError : StatusOfErrno(error);
    }
    // Every stream now lives in memory; the old image is no longer needed.
    reader_.reset();
    return CfbStatus::Ok;
}
