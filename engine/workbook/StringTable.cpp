/*
 * Holds a book's shared string list as SST and CONTINUE records in `sst_` and serves it two ways:
 * read from a template, and extended with new texts. Template records arrive through AddChunk;
 * Decode then walks them into UTF-16 texts that GetText and StartsWith answer from, and ReadExtSst
 * takes the bucket places. The first Add while `fresh_` is set calls StartAppending. New texts
 * then go into `build_`, which Flush turns into records, and texts already added are found again
 * through a small hash table. FinishForWrite writes the counts into the SST header, and
 * BuildExtSst lays out the EXTSST body from `buckets_`.
 */
#include "engine/workbook/StringTable.h"

#include <algorithm>
#include <cstring>

#include "engine/workbook/EngineTypes.h"
#include "engine/workbook/TextConversion.h"
#include "platform/text/text.h"

using namespace wb;

namespace
{

constexpr uint16_t kOpSst = 0x00FC;
constexpr uint16_t kOpContinue = 0x003C;
constexpr int kMaxBody = wb::kMaxRecordBody;
// The reader may hand over an 8-byte SST header joined with the first CONTINUE.
constexpr int kMaxChunk = kMaxBody + 8;
constexpr int kFlushThreshold = 8208;
// Add cuts every text to this many bytes, and the cut text is also the key for finding repeats.
constexpr int kMaxTextBytes = 32767;

// Reads the records of an SST list in order, keeping each record's offset from the SST header.
class SstCursor
{
  public:
    explicit SstCursor(const RecordList &list) : entry_(list.First()) {}

    bool Valid() const { return entry_ != nullptr; }
    const uint8_t *Body() const { return entry_->Data(); }
    int Length() const { return entry_->length; }
    uint32_t RecordOffset() const { return recordOffset_; }
    // Negative once `pos` has run past the record, so callers clamp it with max(0, ...).
    int Left(int pos) const { return Length() - pos; }

    bool Advance()
    {
        // The 4-byte record header counts too, so offsets run from the SST header: a first record
        // of 8224 bytes puts the next at offset 8228.
        recordOffset_ += static_cast<uint32_t>(entry_->length) + 4;
        entry_ = entry_->next;
        return entry_ != nullptr;
    }

  private:
    const RecordEntry *entry_;
    uint32_t recordOffset_ = 0;
};

} // namespace

// Copying itself changes nothing; if the records fail to copy, every other field keeps its old
// value. `decoded_` is a shared pointer, so both tables share the decoded texts until either
// decodes again.
Result StringTable::CopyFrom(const StringTable &other)
{
    if (this == &other)
        return Result::Ok;
    if (const Result r = sst_.CopyFrom(other.sst_); Failed(r))
        return r;
    totalCount_ = other.totalCount_;
    uniqueCount_ = other.uniqueCount_;
    lastIndex_ = other.lastIndex_;
    decoded_ = other.decoded_;
    build_ = other.build_;
    bucketSize_ = other.bucketSize_;
    buckets_ = other.buckets_;
    addedChars_ = other.addedChars_;
    added_ = other.added_;
    addedSlots_ = other.addedSlots_;
    runningOffset_ = other.runningOffset_;
    fresh_ = other.fresh_;
    return Result::Ok;
}

Result StringTable::AddChunk(const uint8_t *body, int length)
{
    if (length < 0 || length > kMaxChunk || (length > 0 && body == nullptr))
        return Result::BadArgument;
    // The first chunk becomes the SST record and every later one a CONTINUE. The header counts are
    // read only from a first chunk of at least 8 bytes.
    const bool first = sst_.Empty();
    if (const Result r = sst_.Append(first ? kOpSst : kOpContinue, length, body); Failed(r))
        return r;
    if (first && length >= 8) {
        totalCount_ = wb::GetU32(body);
        uniqueCount_ = wb::GetU32(body + 4);
    }
    return Result::Ok;
}

// Walks the strings of the list as the decoder reads them. With `positions`, every string's
// start is recorded; with `keepTexts`, the texts are kept in the decoded array. The walk covers
// the number of strings the SST header announces when texts are kept (a damaged list ends it
// early), otherwise every string the records hold.
Result StringTable::Walk(std::vector<Position> *positions, bool keepTexts)
{
    SstCursor cur(sst_);
    if (!cur.Valid())
        return Result::NotFound;
    const uint64_t limit = keepTexts ? uniqueCount_ : UINT64_MAX;
    // The first string starts behind the two 4-byte counts of the SST body.
    int pos = 8;
    for (uint64_t i = 0; i < limit; ++i) {
        // A string that starts on a record boundary continues at byte 0 of the next record; no
        // flag byte is read there.
        if (pos >= cur.Length()) {
            if (!cur.Advance())
                return keepTexts ? Result::Truncated : Result::Ok;
            pos = 0;
        }
        const Position start{cur.RecordOffset(), static_cast<uint16_t>(pos)};
        if (cur.Left(pos) < 2)
            return Result::FormatError;
        // The count is unsigned: a string may hold up to 65,535 characters, and one of 32,768 or
        // more is as sound as a short one.
        const uint16_t cch = wb::GetU16(cur.Body() + pos);
        pos += 2;
        // A count that ends a record leaves its option byte at the start of the next one.
        if (pos >= cur.Length()) {
            if (!cur.Advance())
                return Result::Truncated;
            pos = 0;
        }
        const uint8_t option = cur.Body()[pos++];
        bool wide = option & 1;
        int runs = 0;
        uint32_t extended = 0;
        if (option & 8) {
            if (cur.Left(pos) < 2)
                return Result::FormatError;
            runs = wb::GetU16(cur.Body() + pos);
            pos += 2;
        }
        if (option & 4) {
            if (cur.Left(pos) < 4)
                return Result::FormatError;
            extended = wb::GetU32(cur.Body() + pos);
            pos += 4;
        }

        std::u16string chars;
        int remaining = cch;
        while (remaining > 0) {
            const int width = wide ? 2 : 1;
            // Whole characters only: with one byte left and wide text, take is 0 and the loop
            // moves to the next record.
            const int take = std::min(remaining, std::max(0, cur.Left(pos)) / width);
            if (keepTexts) {
                const uint8_t *p = cur.Body() + pos;
                for (int k = 0; k < take; ++k)
                    chars.push_back(wide ? static_cast<char16_t>(wb::GetU16(p + 2 * k)) : char16_t(p[k]));
            }
            pos += take * width;
            remaining -= take;
            if (remaining > 0) {
                if (!cur.Advance())
                    return Result::Truncated;
                // Characters that run into a CONTINUE resume behind that record's own flag byte;
                // its bit 0 sets the width from there on.
                const uint8_t flags = cur.Length() > 0 ? cur.Body()[0] : 0;
                wide = flags & 1;
                pos = 1 + ((flags & 4) ? 4 : 0) + ((flags & 8) ? 2 : 0);
            }
        }

        // Each rich-text run takes 4 bytes and the extended block follows, and both may cross
        // records: 3 runs and 10 extended bytes skip 22 bytes.
        uint64_t skip = static_cast<uint64_t>(runs) * 4 + extended;
        while (skip > 0) {
            const int left = std::max(0, cur.Left(pos));
            if (skip <= static_cast<uint64_t>(left)) {
                pos += static_cast<int>(skip);
                skip = 0;
            } else {
                skip -= left;
                if (!cur.Advance())
                    return Result::Truncated;
                pos = 0;
            }
        }

        // A start is recorded only once its string has been read to the end, so a cut-off string
        // adds no position.
        if (positions)
            positions->push_back(start);
        if (keepTexts) {
            decoded_->texts.push_back(std::move(chars));
            decoded_->present.push_back(true);
        }
    }
    return Result::Ok;
}

Result StringTable::Decode()
{
    // Replaces the decoded set; a table copied earlier keeps the old one.
    decoded_ = std::make_shared<Decoded>();
    return Walk(nullptr, true);
}

void StringTable::SetBucketSize(uint16_t size)
{
    if (size > 0)
        bucketSize_ = size;
}

// Buckets are capped both by the entries present and by uniqueCount_ / perBucket + 1. An entry
// whose in-record field is under 4 ends the list.
void StringTable::ReadExtSst(const uint8_t *body, int length)
{
    if (body == nullptr || length < 2)
        return;
    const uint16_t perBucket = wb::GetU16(body);
    if (perBucket == 0)
        return;
    bucketSize_ = perBucket;
    buckets_.clear();
    const uint32_t present = static_cast<uint32_t>(length - 2) / 8;
    const uint32_t wanted = uniqueCount_ / perBucket + 1;
    const uint32_t count = std::min(present, wanted);
    if (count == 0)
        return;
    const uint32_t firstStream = wb::GetU32(body + 2);
    for (uint32_t k = 0; k < count; ++k) {
        const uint8_t *rec = body + 2 + 8 * k;
        const uint16_t cb = wb::GetU16(rec + 4);
        if (cb < 4)
            break;
        const uint16_t inRecord = static_cast<uint16_t>(cb - 4);
        // The first string starts 8 bytes into the SST body, 12 bytes after the SST header.
        const uint32_t recordOffset = wb::GetU32(rec) - inRecord - firstStream + 8;
        buckets_.push_back({recordOffset, inRecord});
    }
}

// Converts the UTF-16 text to ANSI in a buffer of twice its length, then copies the longest prefix
// of whole CP932 characters that fits in size - 1 bytes. `copied` is the byte count of that
// prefix.
Result StringTable::GetText(int index, char *buffer, int size, int &copied) const
{
    copied = 0;
    if (buffer == nullptr || size <= 0)
        return Result::BadArgument;
    buffer[0] = '\0';
    if (index < 0 || index >= static_cast<int64_t>(DecodedCount()) || !decoded_->present[size_t(index)])
        return Result::NotFound;
    const std::u16string &wide = decoded_->texts[size_t(index)];
    // Most texts are short: they are converted on the stack.
    char local[512];
    std::string spill;
    char *converted = local;
    if (wide.size() * 2 > sizeof local) {
        spill.resize(wide.size() * 2);
        converted = spill.data();
    }
    const std::string_view ansi(
        converted, size_t(NarrowFromWide(converted, wide.data(), static_cast<int>(wide.size()))));
    const size_t n = text::cp932Prefix(ansi, static_cast<size_t>(size - 1));
    std::memcpy(buffer, ansi.data(), n);
    buffer[n] = '\0';
    copied = static_cast<int>(n);
    return Result::Ok;
}

bool StringTable::StartsWith(int index, std::u16string_view prefix) const
{
    if (index < 0 || index >= static_cast<int64_t>(DecodedCount()) || !decoded_->present[size_t(index)])
        return false;
    return std::u16string_view(decoded_->texts[size_t(index)]).substr(0, prefix.size()) == prefix;
}

// Before the first text is added: a new table starts its SST with room for the header; a table
// copied from a template continues behind the template's records, its strings counted and their
// places recorded from the records themselves, so new indexes follow what the records hold.
void StringTable::StartAppending()
{
    fresh_ = false;
    if (sst_.Empty()) {
        build_.assign(8, 0);
        runningOffset_ = 0;
        return;
    }
    std::vector<Position> positions;
    // A damaged list still gives the starts of the strings before the damage; new strings go
    // behind those.
    static_cast<void>(Walk(&positions, false));
    // The count becomes the number of strings actually found; the total is never lowered below it.
    uniqueCount_ = static_cast<uint32_t>(positions.size());
    totalCount_ = std::max(totalCount_, uniqueCount_);
    buckets_.clear();
    // One bucket every bucketSize_ strings, placed where that string starts.
    for (size_t i = 0; i < positions.size(); i += bucketSize_)
        buckets_.push_back({positions[i].recordOffset, positions[i].inRecordOffset});
    // Records flushed later take their offsets on from the size of the records already held.
    runningOffset_ = static_cast<uint32_t>(sst_.TotalSize());
}

void StringTable::AppendBuild(const uint8_t *bytes, int length)
{
    build_.insert(build_.end(), bytes, bytes + length);
}

Result StringTable::Add(std::string_view text)
{
    if (fresh_)
        StartAppending();
    const int n = static_cast<int>(std::min<size_t>(text.size(), kMaxTextBytes));
    const std::string_view key = text.substr(0, size_t(n));
    // A repeat of a text added since appending began answers its earlier index and leaves both
    // counts alone. Texts from the template are not searched.
    if (!addedSlots_.empty())
        if (const uint32_t at = addedSlots_[AddedSlot(key, std::hash<std::string_view>{}(key))]) {
            lastIndex_ = static_cast<int32_t>(added_[at - 1].index);
            return Result::Ok;
        }

    // The buffer is flushed between strings once it is past the threshold, so a fresh string
    // starts in a new record.
    if (static_cast<int>(build_.size()) > kFlushThreshold)
        if (const Result r = Flush(); Failed(r))
            return r;
    // Every bucketSize_-th string opens a bucket: with a size of 8, string 16 fills bucket 2 with
    // the current record offset and the position inside the build.
    if (uniqueCount_ % bucketSize_ == 0) {
        const size_t bucket = uniqueCount_ / bucketSize_;
        if (buckets_.size() <= bucket)
            buckets_.resize(bucket + 1);
        buckets_[bucket] = {runningOffset_, static_cast<uint16_t>(build_.size())};
    }

    // Most texts are short: their characters are made on the stack.
    uint8_t local[512];
    std::vector<uint8_t> spill;
    uint8_t *chars = local;
    if (static_cast<size_t>(n) * 2 + 2 > sizeof local) {
        spill.resize(static_cast<size_t>(n) * 2 + 2);
        chars = spill.data();
    }
    Biff8TextInfo info;
    const int bytes = EncodeBiff8Text(&info, chars, key.data(), n);
    uint8_t head[3];
    wb::PutU16(head, info.count);
    head[2] = info.highByte;
    // Character count, then the flag byte whose bit 0 marks two-byte characters.
    AppendBuild(head, 3);

    int done = 0;
    while (true) {
        // Wide text gets an even amount of room, so no character is split across records.
        int room = kMaxBody - static_cast<int>(build_.size());
        if (info.highByte)
            room &= ~1;
        const int piece = std::min(room, bytes - done);
        AppendBuild(chars + done, piece);
        done += piece;
        if (done >= bytes)
            break;
        if (const Result r = Flush(); Failed(r))
            return r;
        AppendBuild(&info.highByte, 1);
    }

    lastIndex_ = static_cast<int32_t>(uniqueCount_);
    RememberAdded(key, uniqueCount_);
    ++uniqueCount_;
    ++totalCount_;
    return Result::Ok;
}

// Linear probing over a power-of-two table. It answers the slot that holds this text, or the first
// free one; slots hold index + 1, so 0 means free.
size_t StringTable::AddedSlot(std::string_view text, size_t hash) const
{
    const size_t mask = addedSlots_.size() - 1;
    for (size_t slot = hash & mask;; slot = (slot + 1) & mask) {
        const uint32_t at = addedSlots_[slot];
        if (at == 0 || AddedAt(at - 1) == text)
            return slot;
    }
}

void StringTable::RememberAdded(std::string_view text, uint32_t index)
{
    if (added_.empty()) {
        added_.reserve(64);
        addedChars_.reserve(2048);
    }
    addedChars_.append(text);
    // The texts lie end to end in `addedChars_`; each entry keeps its end in that string and its
    // string index.
    added_.push_back({static_cast<uint32_t>(addedChars_.size()), index});
    // At most half the slots are taken, so that a search meets a free one soon; a page's texts
    // fit the first size.
    if (added_.size() * 2 > addedSlots_.size()) {
        // Doubling from 256 keeps the size a power of two for the mask, and every entry is placed
        // again.
        addedSlots_.assign(std::max<size_t>(256, addedSlots_.size() * 2), 0);
        for (size_t i = 0; i < added_.size(); ++i)
            addedSlots_[AddedSlot(AddedAt(i), std::hash<std::string_view>{}(AddedAt(i)))] = uint32_t(i + 1);
        return;
    }
    addedSlots_[AddedSlot(text, std::hash<std::string_view>{}(text))] = uint32_t(added_.size());
}

Result StringTable::Flush()
{
    if (build_.empty())
        return Result::Ok;
    if (const Result r =
            sst_.Append(sst_.Empty() ? kOpSst : kOpContinue, static_cast<int>(build_.size()), build_.data());
        Failed(r))
        return r;
    // Counts the body plus the 4-byte header, the same offsets SstCursor reckons.
    runningOffset_ += static_cast<uint32_t>(build_.size()) + 4;
    build_.clear();
    return Result::Ok;
}

Result StringTable::FinishForWrite()
{
    if (const Result r = Flush(); Failed(r))
        return r;
    RecordEntry *first = sst_.First();
    if (first != nullptr && first->length >= 8) {
        // A table built from scratch reserved these 8 bytes when appending began.
        wb::PutU32(first->Data(), totalCount_);
        wb::PutU32(first->Data() + 4, uniqueCount_);
    }
    return Result::Ok;
}

// The buffer is zeroed first. Each entry stands for perBucket strings and uses every step-th
// stored bucket: with perBucket 16 and bucketSize_ 8, entry k uses buckets_[2k]. Entries stop at
// the buffer's end or when the buckets run out.
void StringTable::BuildExtSst(uint8_t *buffer, int size, int perBucket, int32_t sstPosition) const
{
    if (buffer == nullptr || size < 2)
        return;
    std::memset(buffer, 0, size);
    wb::PutU16(buffer, static_cast<uint16_t>(perBucket));
    if (perBucket <= 0)
        return;
    const size_t step = std::max(1, perBucket / bucketSize_);
    for (size_t k = 0; static_cast<uint64_t>(perBucket) * k < uniqueCount_; ++k) {
        const size_t at = 2 + 8 * k;
        if (at + 8 > static_cast<size_t>(size) || k * step >= buckets_.size())
            break;
        const BucketEntry &e = buckets_[k * step];
        // Stream position of the string: the SST's position, plus the record offset, plus the
        // 4-byte header, plus the offset inside the record.
        wb::PutU32(buffer + at, static_cast<uint32_t>(sstPosition) + e.recordOffset + 4 + e.inRecordOffset);
        wb::PutU16(buffer + at + 4, static_cast<uint16_t>(e.inRecordOffset + 4));
    }
}
