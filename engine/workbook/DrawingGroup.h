// The OfficeArt records of a book's drawings, as the writers of pictures and of sheet copies
// both handle them: record headers, the drawing group with its FDGG and BLIP store, and the shape
// identifiers a drawing uses.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/workbook/BookData.h"
#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/RecordList.h"

namespace wb::art
{

inline constexpr uint16_t kDggContainer = 0xF000, kBStoreContainer = 0xF001, kDgContainer = 0xF002;
inline constexpr uint16_t kSpgrContainer = 0xF003, kSpContainer = 0xF004, kSolverContainer = 0xF005;
inline constexpr uint16_t kFdgg = 0xF006, kFbse = 0xF007, kFdg = 0xF008, kFspgr = 0xF009, kFsp = 0xF00A;
inline constexpr uint16_t kFopt = 0xF00B, kClientAnchor = 0xF010, kClientData = 0xF011;
inline constexpr uint16_t kBlipJpeg = 0xF01D, kBlipPng = 0xF01E;
inline constexpr int kShapesPerCluster = 1024;

inline void AddHeader(std::vector<uint8_t> &b, int version, int instance, uint16_t type, uint32_t length)
{
    AppendU16(b, uint16_t(version | (instance << 4)));
    AppendU16(b, type);
    AppendU32(b, length);
}
inline uint16_t RecordType(const std::vector<uint8_t> &b, size_t at)
{
    return GetU16(b.data() + at + 2);
}
inline uint32_t RecordLength(const std::vector<uint8_t> &b, size_t at)
{
    return GetU32(b.data() + at + 4);
}
inline int RecordInstance(const std::vector<uint8_t> &b, size_t at)
{
    return GetU16(b.data() + at) >> 4;
}
inline void GrowLength(std::vector<uint8_t> &b, size_t at, uint32_t by)
{
    PutU32(b.data() + at + 4, RecordLength(b, at) + by);
}

// The offsets of the top-level records of a container's body; empty when a length runs past it.
inline bool Children(const std::vector<uint8_t> &b, size_t container, std::vector<size_t> &out)
{
    const size_t end = container + 8 + RecordLength(b, container);
    if (end > b.size())
        return false;
    for (size_t at = container + 8; at < end;) {
        if (at + 8 > end || RecordLength(b, at) > end - at - 8)
            return false;
        out.push_back(at);
        at += 8 + RecordLength(b, at);
    }
    return true;
}

struct Cluster {
    uint32_t dgid, used;
};

// The drawing group as one OfficeArt container, its FDGG decoded.
struct DrawingGroup {
    std::vector<uint8_t> bytes;
    size_t fdgg = 0, bstore = 0; // bstore 0: none yet
    uint32_t spidMax = 0, shapesSaved = 0, drawingsSaved = 0;
    std::vector<Cluster> clusters;

    bool Parse()
    {
        if (bytes.empty()) {
            AddHeader(bytes, 0x0F, 0, kDggContainer, 8 + 16);
            AddHeader(bytes, 0, 0, kFdgg, 16);
            AppendU32(bytes, kShapesPerCluster);
            AppendU32(bytes, 1);
            AppendU32(bytes, 0);
            AppendU32(bytes, 0);
        }
        if (bytes.size() < 8 || RecordType(bytes, 0) != kDggContainer)
            return false;
        std::vector<size_t> children;
        if (!Children(bytes, 0, children))
            return false;
        for (size_t at : children) {
            if (RecordType(bytes, at) == kFdgg && !fdgg)
                fdgg = at;
            else if (RecordType(bytes, at) == kBStoreContainer && !bstore)
                bstore = at;
        }
        if (!fdgg || RecordLength(bytes, fdgg) < 16)
            return false;
        const uint8_t *f = bytes.data() + fdgg + 8;
        spidMax = GetU32(f);
        shapesSaved = GetU32(f + 8);
        drawingsSaved = GetU32(f + 12);
        const uint32_t count = std::min<uint32_t>(RecordLength(bytes, fdgg) - 16, 8 * 65536) / 8;
        for (uint32_t i = 0; i < count; ++i)
            clusters.push_back({GetU32(f + 16 + 8 * i), GetU32(f + 20 + 8 * i)});
        return true;
    }

    // Adds the image to the store and answers its 1-based place there.
    uint32_t AddBlip(const std::vector<uint8_t> &entry)
    {
        if (!bstore) {
            // The store stands right after the FDGG, where readers look for it.
            std::vector<uint8_t> header;
            AddHeader(header, 0x0F, 0, kBStoreContainer, 0);
            bstore = fdgg + 8 + RecordLength(bytes, fdgg);
            bytes.insert(bytes.begin() + std::ptrdiff_t(bstore), header.begin(), header.end());
            GrowLength(bytes, 0, 8);
        }
        const uint32_t pib = uint32_t(RecordInstance(bytes, bstore)) + 1;
        const size_t end = bstore + 8 + RecordLength(bytes, bstore);
        bytes.insert(bytes.begin() + std::ptrdiff_t(end), entry.begin(), entry.end());
        PutU16(bytes.data() + bstore, uint16_t(0x0F | (pib << 4)));
        GrowLength(bytes, bstore, uint32_t(entry.size()));
        GrowLength(bytes, 0, uint32_t(entry.size()));
        return pib;
    }

    // Writes the decoded FDGG back; its length follows the clusters. A book assembled from a
    // thousand pages stores it after every page: it is written in place, never built apart.
    void Store()
    {
        const size_t old = 8 + RecordLength(bytes, fdgg);
        const size_t length = 8 + 16 + 8 * clusters.size();
        if (length > old)
            bytes.insert(bytes.begin() + std::ptrdiff_t(fdgg + old), length - old, 0);
        else if (length < old)
            bytes.erase(bytes.begin() + std::ptrdiff_t(fdgg + length),
                        bytes.begin() + std::ptrdiff_t(fdgg + old));
        uint8_t *f = bytes.data() + fdgg;
        PutU16(f, 0);
        PutU16(f + 2, kFdgg);
        PutU32(f + 4, uint32_t(length - 8));
        PutU32(f + 8, spidMax);
        PutU32(f + 12, uint32_t(clusters.size() + 1));
        PutU32(f + 16, shapesSaved);
        PutU32(f + 20, drawingsSaved);
        for (size_t i = 0; i < clusters.size(); ++i) {
            PutU32(f + 24 + 8 * i, clusters[i].dgid);
            PutU32(f + 28 + 8 * i, clusters[i].used);
        }
        PutU32(bytes.data() + 4, uint32_t(RecordLength(bytes, 0) + length - old));
        if (bstore > fdgg)
            bstore = bstore + length - old;
    }
};

// Every FSP in a record body: the identifiers it names.
inline void CollectShapeIds(const uint8_t *d, int length, uint32_t &maxId)
{
    for (int at = 0; at + 16 <= length; ++at)
        if (GetU16(d + at + 2) == kFsp && GetU32(d + at + 4) == 8 && (d[at] & 0x0F) == 2)
            maxId = std::max(maxId, GetU32(d + at + 8));
}

struct Entry {
    uint16_t opcode;
    int mark;
    std::vector<uint8_t> body;
};

// The place (1-based) an image will have in the book's BLIP store: queued behind the images the
// store holds and those queued before it (see BookSettings::pendingBlips).
inline uint32_t QueueBlip(BookData &book, const DrawingGroup &group, std::vector<uint8_t> entry)
{
    const uint32_t stored = group.bstore ? uint32_t(RecordInstance(group.bytes, group.bstore)) : 0;
    book.pendingBlips.push_back(std::move(entry));
    return stored + uint32_t(book.pendingBlips.size());
}

// Puts the queued images into the book's BLIP store: 0, or -40 when memory is short and -34
// when the drawing group cannot be read.
int AssembleBlipStore(BookData &book);

// Replaces a book's drawing-group records with the group's bytes: one MSODRAWINGGROUP, then
// CONTINUE records for what does not fit. 0, or -40 when a record could not be made. A book
// assembled from a thousand pages stores its group, a few bytes longer each time, after every
// page: records with room for their part are rewritten in place, and new ones get room to grow.
inline int StoreGroupRecords(RecordList &list, const std::vector<uint8_t> &bytes)
{
    const size_t chunk = size_t(kMaxRecordBody);
    auto opcodeAt = [](size_t done) { return done == 0 ? op::kMsoDrawingGroup : op::kContinue; };
    RecordEntry *e = list.First();
    size_t done = 0;
    for (; e && done < bytes.size(); e = e->next, done += chunk)
        if (e->keyed || e->opcode != opcodeAt(done) || e->bytes.size() < std::min(bytes.size() - done, chunk))
            break;
    if (!bytes.empty() && !e && done >= bytes.size()) {
        int32_t total = list.TotalSize();
        done = 0;
        for (e = list.First(); e; e = e->next, done += chunk) {
            const size_t n = std::min(bytes.size() - done, chunk);
            std::memcpy(e->Data(), bytes.data() + done, n);
            total += int32_t(n) - int32_t(e->length);
            e->length = uint16_t(n);
        }
        list.SetTotalSize(total);
        return 0;
    }
    RecordWrites writes;
    list.Free();
    for (done = 0; done < bytes.size(); done += chunk) {
        const size_t n = std::min(bytes.size() - done, chunk);
        writes.Take(list.AppendReserved(opcodeAt(done), int(n), bytes.data() + done, int(chunk)));
    }
    return writes.Result();
}

} // namespace wb::art
