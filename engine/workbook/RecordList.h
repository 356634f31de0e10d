// Ordered raw BIFF records of one kind of a book or a sheet, exactly as they will stand in the
// workbook stream. A list holds plain entries (kept in append order) or keyed entries (kept
// sorted by row, first column, last column), never both, and always knows its stream size.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/workbook/Result.h"
#include "engine/workbook/api/EngineErrors.h"

namespace wb
{

// The bytes of one entry. Most records are cell records of a few bytes: those live inside the
// entry, so that a sheet of cells costs one allocation per cell rather than two.
class RecordBytes
{
  public:
    static constexpr size_t kInline = 24;

    RecordBytes() = default;
    ~RecordBytes() { Release(); }
    RecordBytes(const RecordBytes &) = delete;
    RecordBytes &operator=(const RecordBytes &) = delete;

    // Makes n bytes of value v; throws std::bad_alloc when memory is short.
    void assign(size_t n, uint8_t v);
    // Makes a copy of other's bytes; false (and empty) when memory is short.
    bool CopyFrom(const RecordBytes &other);
    // Makes a copy of other's bytes, those that do not fit inside placed at `room` (at least
    // other.size() bytes that outlive these bytes, owned by someone else). Cannot fail.
    void CopyInto(const RecordBytes &other, uint8_t *room);
    // Makes n zero bytes, those that do not fit inside placed at `room` (at least n bytes that
    // outlive these bytes, owned by someone else). Cannot fail.
    void PlaceZeros(size_t n, uint8_t *room);
    // Whether a copy keeps the bytes inside (else it needs room of size() bytes elsewhere).
    bool Inline() const { return heap_ == nullptr; }
    uint8_t *data() { return heap_ ? heap_ : inline_; }
    const uint8_t *data() const { return heap_ ? heap_ : inline_; }
    size_t size() const { return size_; }
    uint8_t &operator[](size_t i) { return data()[i]; }
    const uint8_t &operator[](size_t i) const { return data()[i]; }

  private:
    // Inline: every entry of a page's book ends through it, most with nothing to give back.
    void Release()
    {
        if (owned_)
            delete[] heap_;
        heap_ = nullptr;
        owned_ = false;
    }

    uint32_t size_ = 0;
    bool owned_ = false; // heap_ was allocated for these bytes (else it is someone else's room)
    uint8_t inline_[kInline];
    uint8_t *heap_ = nullptr;
};

struct RecordEntry {
    RecordEntry *next = nullptr;
    uint16_t opcode = 0;
    // Made inside memory of its list's own (a list copy's block, the pieces appended entries are
    // carved from): released with it, never on its own.
    bool pooled = false;
    // Plain entry: the data length. Keyed entry: the stored length (the record's data plus any
    // complete records that must stay behind it, such as the STRING of a FORMULA).
    uint16_t length = 0;
    bool keyed = false;
    uint32_t key = 0; // row * 65536 + first column * 256 + (last column mod 256)
    // Plain: the data (possibly with spare room). Keyed: the 4-byte stored header then the bytes.
    RecordBytes bytes;

    uint8_t *Data() { return keyed ? bytes.data() + 4 : bytes.data(); }
    const uint8_t *Data() const { return keyed ? bytes.data() + 4 : bytes.data(); }
    // Keyed entries only: the stored header (opcode, first record's length) and what follows.
    uint8_t *Stored() { return bytes.data(); }
    const uint8_t *Stored() const { return bytes.data(); }
    // The data length of the first record: for a keyed entry the length in its stored header.
    uint16_t RecordLength() const;
    int Row() const { return int(key >> 16); }
    int FirstColumn() const { return int((key >> 8) & 0xFF); }
    int LastColumn() const { return int(key & 0xFF); }
};

class RecordList
{
  public:
    RecordList() = default;
    ~RecordList() { Free(); }
    RecordList(const RecordList &) = delete;
    RecordList &operator=(const RecordList &) = delete;
    RecordList(RecordList &&other) noexcept;
    RecordList &operator=(RecordList &&other) noexcept;

    void Init();
    // Frees every entry and leaves the list empty and usable.
    void Free();
    // Makes this list an entry-for-entry copy of `other`, its cursor and walk positions included,
    // so that a copied book goes on exactly as the original would. OutOfMemory leaves it empty.
    Result CopyFrom(const RecordList &other);
    void Rewind() { cursor_ = first_; }

    // The writers answer BadArgument for a bad length and OutOfMemory when memory is short, and
    // add nothing then: a record that is not there would leave a damaged workbook, so every
    // answer is looked at.
    Result Append(uint16_t opcode, int length, const void *data);
    Result AppendReserved(uint16_t opcode, int length, const void *data, int room);
    Result AppendEmpty(uint16_t opcode) { return Append(opcode, 0, nullptr); }
    Result AppendWord(uint16_t opcode, uint16_t value);

    // Reports the cursor entry and moves on; false at the end. For keyed entries `data` is the
    // stored bytes after the stored header and `length` the stored length.
    bool Next(uint16_t &opcode, uint16_t &length, uint8_t *&data);
    // Keyed walk: `address` is the stored header (headerFlag != 0) or the bytes after it.
    bool NextKeyed(uint16_t &opcode, uint16_t &length, uint8_t *&address, int headerFlag);

    // Builds an unlinked keyed entry; copies storedLength bytes of data when length is not 0.
    // Returns null when the sizes are inconsistent or memory is short.
    static RecordEntry *MakeKeyedRecord(uint16_t opcode, int length, const void *data, int row,
                                        int firstColumn, int lastColumn, int storedLength);
    static RecordEntry *MakeKeyedEntry(uint16_t opcode, int length, const void *data, uint32_t key,
                                       int storedLength);
    // Builds an unlinked plain entry; null when the length is bad or memory is short.
    static RecordEntry *MakePlainEntry(uint16_t opcode, int length, const void *data);
    // Linking an entry made beforehand and unlinking one cannot fail.
    void InsertAfter(RecordEntry *predecessor, RecordEntry *entry);
    void Remove(RecordEntry *entry, RecordEntry *predecessor);

    // Answer as the writers above; a record whose sizes disagree is BadArgument.
    Result PutCellRecord(uint16_t opcode, int length, const void *data, int row, int firstColumn,
                         int lastColumn, int appendFlag, int storedLength);
    Result PutKeyedRecord(uint16_t opcode, int length, const void *data, int key1, int key2, int key3,
                          int appendFlag, int storedLength);

    RecordEntry *First() const { return first_; }
    RecordEntry *Last() const { return last_; }
    // Keyed lists: the first entry of the last entry's row, so that a walk over the row being
    // written starts there instead of at the list's start; null when not known (then walk all).
    RecordEntry *LastRowStart() const { return lastRowStart_; }
    // Keyed lists: an entry from which a walk for the entries of `row` may start, every entry up
    // to it (itself included) standing in a row above `row`; null when none is known (then walk
    // all). Kept by the cell writer's walks, as a template's cells are filled mostly top down.
    RecordEntry *WalkStartFor(int row) const
    {
        return walkHint_ && walkHintMaxKey_ < uint32_t(row) << 16 ? walkHint_ : nullptr;
    }
    RecordEntry *Current() const { return current_; }
    RecordEntry *Previous() const { return previous_; }
    int32_t TotalSize() const { return totalSize_; }
    // The writer replaces the drawing list's size with the size it really writes.
    void SetTotalSize(int32_t size) { totalSize_ = size; }
    bool Empty() const { return first_ == nullptr; }
    int Count() const;

  private:
    RecordEntry *Link(RecordEntry *entry); // behind the last
    void ReplaceEntry(RecordEntry *old, RecordEntry *predecessor, RecordEntry *entry);
    Result SplitRun(RecordEntry *run, RecordEntry *predecessor, RecordEntry *entry, int column);

    // Ends an entry taken out of the list (deleted, or only destroyed when pooled).
    static void Destroy(RecordEntry *entry);
    // A pooled entry with room for `bytes` bytes of data, carved from the list's own pieces of
    // memory (or a slot an entry of short bytes left); null when memory is short.
    RecordEntry *CarveEntry(size_t bytes);
    void FreePieces();
    // A keyed entry for a cell put: carved when its bytes stay inside it, else made on its own.
    RecordEntry *MakeCellEntry(uint16_t opcode, int length, const void *data, uint32_t key, int storedLength);
    // Ends an entry taken out of the list (or never linked); the slot of a pooled entry whose
    // bytes stayed inside it serves the next cell put, so that a cell written again and again
    // does not make the list grow.
    void Retire(RecordEntry *entry);
    void *freeSlots_ = nullptr; // each slot's first bytes point at the next

    // The pieces appended entries are carved from, newest first: the records a book's writer
    // appends by the hundred (row blocks, sheet headers, closing records) cost one allocation a
    // piece instead of one or two each. Given back when the list is freed.
    struct alignas(std::max_align_t) Piece {
        Piece *next;
        size_t size; // bytes after the header
        size_t used;
    };
    Piece *pieces_ = nullptr;

    // A copied list's entries and their longer bytes, made in one allocation (a page's book is
    // a copy of a kept template's, and most of its records are never changed).
    std::unique_ptr<std::max_align_t[]> block_;
    RecordEntry *first_ = nullptr;
    RecordEntry *last_ = nullptr;
    RecordEntry *cursor_ = nullptr;
    RecordEntry *current_ = nullptr;
    RecordEntry *previous_ = nullptr;
    RecordEntry *lastRowStart_ = nullptr;
    // An entry and the largest key of the entries from the first to it: a walk for a larger row
    // may start behind it. Cleared whenever that could stop being true.
    RecordEntry *walkHint_ = nullptr;
    uint32_t walkHintMaxKey_ = 0;
    int32_t totalSize_ = 0;
};

// The outcome of a run of record writes, for a builder that makes many records and answers once:
// every write's answer goes through Take; Result() is 0, or errMemory1 when any write failed (a
// well-formed record fails only when memory is short).
class RecordWrites
{
  public:
    void Take(wb::Result answer) { failed_ = failed_ || Failed(answer); }
    // A sub-builder's engine code: 0 or negative.
    void Take(int answer) { failed_ = failed_ || answer != 0; }
    [[nodiscard]] int Result() const { return failed_ ? EngineCode::errMemory1 : 0; }

  private:
    bool failed_ = false;
};

} // namespace wb
