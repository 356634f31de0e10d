// The shared strings (SST) of a BIFF8 workbook: decoded for reading, copied from a template, and
// grown text by text while a book is filled, then closed into SST, CONTINUE and EXTSST records.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/workbook/RecordList.h"

namespace wb
{

class StringTable
{
  public:
    StringTable() = default;
    StringTable(const StringTable &) = delete;
    StringTable &operator=(const StringTable &) = delete;

    // Makes this table a copy of `other`, strings being assembled included. OutOfMemory when
    // its records cannot be copied.
    Result CopyFrom(const StringTable &other);

    // Appends an SST body (first call) or a CONTINUE body: BadArgument when the body is longer
    // than a record may be, or the list's own failure.
    Result AddChunk(const uint8_t *body, int length);
    // Decodes the strings held in the list. NotFound when there is no SST; Truncated when the
    // list ends between strings or inside a string's characters, runs or extended data;
    // FormatError for a string header split across records. Strings decoded so far stay
    // readable.
    Result Decode();
    // Takes the bucket size and the bucket entries of a read EXTSST.
    void ReadExtSst(const uint8_t *body, int length);
    // String `index` as ANSI, cut to size - 1 bytes on a character boundary and NUL-terminated;
    // `copied` is the bytes copied. NotFound (with an empty text) for a string that was not
    // decoded, BadArgument for no buffer.
    Result GetText(int index, char *buffer, int size, int &copied) const;
    // True when string `index` was decoded and begins with the prefix; no conversion is made.
    bool StartsWith(int index, std::u16string_view prefix) const;

    // Finds or adds a text for a BIFF8 cell; the SST index is then LastIndex(). Fails only when
    // the list cannot take a record.
    Result Add(std::string_view text);
    int LastIndex() const { return lastIndex_; }

    // Moves the record being assembled into the list; the list's failure when it cannot.
    Result Flush();
    // Flush, then writes the two counts into the SST header.
    Result FinishForWrite();
    // Fills an EXTSST body of `size` bytes for `perBucket` strings a bucket. `sstPosition` is
    // the stream position of the SST record's header.
    void BuildExtSst(uint8_t *buffer, int size, int perBucket, int32_t sstPosition) const;

    // The SST record and its CONTINUE records in write order.
    RecordList &SstList() { return sst_; }
    uint32_t TotalCount() const { return totalCount_; }
    uint32_t UniqueCount() const { return uniqueCount_; }
    uint32_t DecodedCount() const { return decoded_ ? static_cast<uint32_t>(decoded_->texts.size()) : 0; }
    uint16_t BucketSize() const { return bucketSize_; }

    // Where a string starts: the offset of its record from the SST record's header (headers
    // included) and its offset inside that record's body.
    struct BucketEntry {
        uint32_t recordOffset = 0;
        uint16_t inRecordOffset = 0;
    };
    const std::vector<BucketEntry> &Buckets() const { return buckets_; }
    void SetBucketSize(uint16_t size);
    void AppendBucket(const BucketEntry &entry) { buckets_.push_back(entry); }

  private:
    struct Position {
        uint32_t recordOffset;
        uint16_t inRecordOffset;
    };
    void StartAppending();
    void AppendBuild(const uint8_t *bytes, int length);
    Result Walk(std::vector<Position> *positions, bool keepTexts);

    RecordList sst_;
    uint32_t totalCount_ = 0;
    uint32_t uniqueCount_ = 0;
    int32_t lastIndex_ = -1;
    // Decoded strings as UTF-16; `present` tells a string that was decoded from one that the
    // header promised but the records did not hold. A decode makes them anew, so copies of the
    // table share them.
    struct Decoded {
        std::vector<std::u16string> texts;
        std::vector<bool> present;
    };
    std::shared_ptr<Decoded> decoded_;
    std::vector<uint8_t> build_;
    uint16_t bucketSize_ = 8;
    std::vector<BucketEntry> buckets_;
    // Texts added by this table, by their ANSI bytes, with their SST index: the texts one after
    // another in one string, and an open-addressed table of their numbers, so that a page of
    // texts costs a few growing buffers rather than a node and a string each.
    struct AddedText {
        uint32_t end; // where the text ends in addedChars_ (it starts where the one before ends)
        uint32_t index;
    };
    std::string addedChars_;
    std::vector<AddedText> added_;
    std::vector<uint32_t> addedSlots_; // number in added_ + 1, or 0 for a free slot
    std::string_view AddedAt(size_t i) const
    {
        const uint32_t begin = i == 0 ? 0 : added_[i - 1].end;
        return std::string_view(addedChars_).substr(begin, added_[i].end - begin);
    }
    // The slot of the text: the one holding it, or the free one where it would go.
    size_t AddedSlot(std::string_view text, size_t hash) const;
    void RememberAdded(std::string_view text, uint32_t index);
    uint32_t runningOffset_ = 0;
    bool fresh_ = true;
};

} // namespace wb
