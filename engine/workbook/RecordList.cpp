#include "engine/workbook/RecordList.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "engine/workbook/EngineTypes.h"

using namespace wb;

using wb::GetU16;
using wb::PutU16;
using wb::PutU32;

void RecordBytes::assign(size_t n, uint8_t v)
{
    uint8_t *fresh = n <= kInline ? nullptr : new uint8_t[n];
    Release();
    heap_ = fresh;
    owned_ = fresh != nullptr;
    size_ = uint32_t(n);
    std::memset(data(), v, n);
}

bool RecordBytes::CopyFrom(const RecordBytes &other)
{
    Release();
    if (other.heap_) {
        heap_ = new (std::nothrow) uint8_t[other.size_];
        if (!heap_) {
            size_ = 0;
            return false;
        }
        owned_ = true;
    }
    size_ = other.size_;
    std::memcpy(data(), other.data(), size_);
    return true;
}

void RecordBytes::PlaceZeros(size_t n, uint8_t *room)
{
    Release();
    if (n > kInline)
        heap_ = room;
    size_ = uint32_t(n);
    std::memset(data(), 0, n);
}

void RecordBytes::CopyInto(const RecordBytes &other, uint8_t *room)
{
    Release();
    if (other.heap_)
        heap_ = room;
    size_ = other.size_;
    std::memcpy(data(), other.data(), size_);
}

uint16_t RecordEntry::RecordLength() const
{
    return keyed ? GetU16(bytes.data() + 2) : length;
}

RecordList::RecordList(RecordList &&other) noexcept
{
    *this = std::move(other);
}

RecordList &RecordList::operator=(RecordList &&other) noexcept
{
    if (this != &other) {
        Free();
        block_ = std::move(other.block_);
        first_ = other.first_;
        last_ = other.last_;
        cursor_ = other.cursor_;
        current_ = other.current_;
        previous_ = other.previous_;
        lastRowStart_ = other.lastRowStart_;
        walkHint_ = other.walkHint_;
        walkHintMaxKey_ = other.walkHintMaxKey_;
        pieces_ = other.pieces_;
        other.pieces_ = nullptr;
        freeSlots_ = other.freeSlots_;
        other.freeSlots_ = nullptr;
        totalSize_ = other.totalSize_;
        other.first_ = other.last_ = other.cursor_ = other.current_ = other.previous_ = nullptr;
        other.lastRowStart_ = other.walkHint_ = nullptr;
        other.totalSize_ = 0;
    }
    return *this;
}

void RecordList::Init()
{
    first_ = last_ = cursor_ = current_ = previous_ = lastRowStart_ = walkHint_ = nullptr;
    walkHintMaxKey_ = 0;
    totalSize_ = 0;
}

void RecordList::Destroy(RecordEntry *entry)
{
    if (entry->pooled)
        entry->~RecordEntry();
    else
        delete entry;
}

void RecordList::Free()
{
    RecordEntry *e = first_;
    while (e) {
        RecordEntry *next = e->next;
        Destroy(e);
        e = next;
    }
    block_.reset();
    FreePieces();
    freeSlots_ = nullptr; // they lay in the block and the pieces
    Init();
}

void RecordList::Retire(RecordEntry *entry)
{
    if (!entry->pooled || !entry->bytes.Inline()) {
        Destroy(entry);
        return;
    }
    entry->~RecordEntry();
    void *slot = entry;
    std::memcpy(slot, &freeSlots_, sizeof freeSlots_);
    freeSlots_ = slot;
}

void RecordList::FreePieces()
{
    while (Piece *p = pieces_) {
        pieces_ = p->next;
        ::operator delete(static_cast<void *>(p));
    }
}

RecordEntry *RecordList::CarveEntry(size_t bytes)
{
    constexpr size_t kUnit = sizeof(std::max_align_t);
    static_assert(sizeof(Piece) % kUnit == 0);
    constexpr size_t kEntry = (sizeof(RecordEntry) + kUnit - 1) / kUnit * kUnit;
    const size_t spill = bytes > RecordBytes::kInline ? (bytes + kUnit - 1) / kUnit * kUnit : 0;
    const size_t need = kEntry + spill;
    if (spill == 0 && freeSlots_) {
        void *slot = freeSlots_;
        std::memcpy(&freeSlots_, slot, sizeof freeSlots_);
        auto *e = new (slot) RecordEntry;
        e->pooled = true;
        e->bytes.PlaceZeros(bytes, nullptr);
        return e;
    }
    if (!pieces_ || pieces_->size - pieces_->used < need) {
        // Pieces grow with the list, from a few entries to a few hundred (the first below the
        // sizes the heap serves from its large bins); a long record gets a piece of its size.
        const size_t grown = pieces_ ? std::min<size_t>(pieces_->size * 2, 32768) : 896;
        const size_t size = std::max(grown, need);
        // The same allocation as an entry made on its own; it is aligned for any entry.
        void *raw = ::operator new(sizeof(Piece) + size, std::nothrow);
        if (!raw)
            return nullptr;
        pieces_ = new (raw) Piece{pieces_, size, 0};
    }
    uint8_t *at = reinterpret_cast<uint8_t *>(pieces_ + 1) + pieces_->used;
    pieces_->used += need;
    auto *e = new (at) RecordEntry;
    e->pooled = true;
    e->bytes.PlaceZeros(bytes, at + kEntry);
    return e;
}

Result RecordList::CopyFrom(const RecordList &other)
{
    if (this == &other)
        return Result::Ok;
    Free();
    // One block holds every entry, then the bytes too long to stay inside their entries.
    constexpr size_t kUnit = sizeof(std::max_align_t);
    static_assert(sizeof(RecordEntry) % alignof(RecordEntry) == 0 && alignof(RecordEntry) <= kUnit);
    size_t entries = 0, spill = 0;
    for (const RecordEntry *e = other.first_; e; e = e->next) {
        ++entries;
        if (!e->bytes.Inline())
            spill += e->bytes.size();
    }
    if (entries == 0) {
        totalSize_ = other.totalSize_;
        return Result::Ok;
    }
    const size_t bytes = entries * sizeof(RecordEntry) + spill;
    block_.reset(new (std::nothrow) std::max_align_t[(bytes + kUnit - 1) / kUnit]);
    if (!block_)
        return Result::OutOfMemory;
    auto *slots = reinterpret_cast<RecordEntry *>(block_.get());
    uint8_t *room = reinterpret_cast<uint8_t *>(slots + entries);
    // The walk positions point into `other`; each is found again at the same place in the copy.
    auto same = [&](const RecordEntry *theirs, const RecordEntry *from, RecordEntry *mine,
                    RecordEntry *&slot) {
        if (theirs == from)
            slot = mine;
    };
    RecordEntry *previous = nullptr;
    size_t at = 0;
    for (const RecordEntry *e = other.first_; e; e = e->next) {
        RecordEntry *copy = new (slots + at++) RecordEntry;
        copy->pooled = true;
        copy->bytes.CopyInto(e->bytes, room);
        if (!e->bytes.Inline())
            room += e->bytes.size();
        copy->opcode = e->opcode;
        copy->length = e->length;
        copy->keyed = e->keyed;
        copy->key = e->key;
        (previous ? previous->next : first_) = copy;
        previous = copy;
        same(other.cursor_, e, copy, cursor_);
        same(other.current_, e, copy, current_);
        same(other.previous_, e, copy, previous_);
        same(other.lastRowStart_, e, copy, lastRowStart_);
    }
    last_ = previous;
    totalSize_ = other.totalSize_;
    return Result::Ok;
}

int RecordList::Count() const
{
    int n = 0;
    for (RecordEntry *e = first_; e; e = e->next)
        ++n;
    return n;
}

RecordEntry *RecordList::Link(RecordEntry *entry)
{
    entry->next = nullptr;
    if (!last_ || last_->Row() != entry->Row())
        lastRowStart_ = entry;
    if (last_)
        last_->next = entry;
    else
        first_ = cursor_ = entry;
    last_ = entry;
    totalSize_ += int32_t(entry->length) + 4;
    return entry;
}

Result RecordList::AppendReserved(uint16_t opcode, int length, const void *data, int room)
{
    if (length < 0 || length > wb::kMaxRecordBody || (length > 0 && !data))
        return Result::BadArgument;
    RecordEntry *e = CarveEntry(size_t(room > length ? room : length));
    if (!e)
        return Result::OutOfMemory;
    e->opcode = opcode;
    e->length = uint16_t(length);
    if (length > 0)
        std::memcpy(e->bytes.data(), data, size_t(length));
    current_ = Link(e);
    return Result::Ok;
}

Result RecordList::Append(uint16_t opcode, int length, const void *data)
{
    return AppendReserved(opcode, length, data, length);
}

Result RecordList::AppendWord(uint16_t opcode, uint16_t value)
{
    uint8_t b[2];
    PutU16(b, value);
    return Append(opcode, 2, b);
}

bool RecordList::Next(uint16_t &opcode, uint16_t &length, uint8_t *&data)
{
    if (!cursor_)
        return false;
    RecordEntry *e = cursor_;
    opcode = e->opcode;
    length = e->length;
    data = e->Data();
    previous_ = current_;
    current_ = e;
    cursor_ = e->next;
    return true;
}

bool RecordList::NextKeyed(uint16_t &opcode, uint16_t &length, uint8_t *&address, int headerFlag)
{
    if (!cursor_)
        return false;
    RecordEntry *e = cursor_;
    opcode = e->opcode;
    length = e->length;
    address = (headerFlag && e->keyed) ? e->Stored() : e->Data();
    previous_ = current_;
    current_ = e;
    cursor_ = e->next;
    return true;
}

// A keyed record's data length and stored length (never less than the data) fit the stored
// header, and there are bytes to copy.
static bool KeyedSizesFit(int length, const void *data, int storedLength)
{
    return length >= 0 && length <= 0xFFFF && std::max(storedLength, length) <= 0xFFFF &&
           (length == 0 || data);
}

// Gives a keyed entry with room for its stored bytes its record: the stored header, then the data.
static RecordEntry *FillKeyed(RecordEntry *e, uint16_t opcode, int length, const void *data, uint32_t key,
                              int storedLength)
{
    e->keyed = true;
    e->opcode = opcode;
    e->length = uint16_t(storedLength);
    e->key = key;
    PutU16(e->bytes.data(), opcode);
    PutU16(e->bytes.data() + 2, uint16_t(length));
    if (length > 0)
        std::memcpy(e->bytes.data() + 4, data, size_t(storedLength));
    return e;
}

RecordEntry *RecordList::MakeKeyedEntry(uint16_t opcode, int length, const void *data, uint32_t key,
                                        int storedLength)
{
    if (!KeyedSizesFit(length, data, storedLength))
        return nullptr;
    if (storedLength < length)
        storedLength = length;
    RecordEntry *e = new (std::nothrow) RecordEntry;
    if (!e)
        return nullptr;
    try {
        e->bytes.assign(size_t(storedLength) + 4, 0);
    } catch (const std::bad_alloc &) {
        delete e;
        return nullptr;
    }
    return FillKeyed(e, opcode, length, data, key, storedLength);
}

RecordEntry *RecordList::MakeCellEntry(uint16_t opcode, int length, const void *data, uint32_t key,
                                       int storedLength)
{
    if (!KeyedSizesFit(length, data, storedLength))
        return nullptr;
    if (storedLength < length)
        storedLength = length;
    if (size_t(storedLength) + 4 > RecordBytes::kInline)
        return MakeKeyedEntry(opcode, length, data, key, storedLength);
    RecordEntry *e = CarveEntry(size_t(storedLength) + 4);
    if (!e)
        return nullptr;
    return FillKeyed(e, opcode, length, data, key, storedLength);
}

RecordEntry *RecordList::MakePlainEntry(uint16_t opcode, int length, const void *data)
{
    if (length < 0 || length > wb::kMaxRecordBody || (length > 0 && !data))
        return nullptr;
    RecordEntry *e = new (std::nothrow) RecordEntry;
    if (!e)
        return nullptr;
    try {
        e->bytes.assign(size_t(length), 0);
    } catch (const std::bad_alloc &) {
        delete e;
        return nullptr;
    }
    e->opcode = opcode;
    e->length = uint16_t(length);
    if (length > 0)
        std::memcpy(e->bytes.data(), data, size_t(length));
    return e;
}

static uint32_t CellKey(int row, int firstColumn, int lastColumn)
{
    return (uint32_t(row & 0xFFFF) << 16) + (uint32_t(firstColumn & 0xFF) << 8) + uint32_t(lastColumn & 0xFF);
}

RecordEntry *RecordList::MakeKeyedRecord(uint16_t opcode, int length, const void *data, int row,
                                         int firstColumn, int lastColumn, int storedLength)
{
    return MakeKeyedEntry(opcode, length, data, CellKey(row, firstColumn, lastColumn), storedLength);
}

void RecordList::InsertAfter(RecordEntry *predecessor, RecordEntry *entry)
{
    // The entry may stand before the hint: the hint's bound must still hold for it.
    if (entry->key > walkHintMaxKey_)
        walkHint_ = nullptr;
    // The last row's first entry moves only when the new entry goes right before it in that row,
    // or behind the last entry in a row of its own.
    if (predecessor && predecessor == last_) {
        if (last_->Row() != entry->Row())
            lastRowStart_ = entry;
    } else if ((predecessor ? predecessor->next : first_) == lastRowStart_ && lastRowStart_ &&
               lastRowStart_->Row() == entry->Row()) {
        lastRowStart_ = entry;
    }
    if (!predecessor) {
        entry->next = first_;
        first_ = entry;
        if (!last_)
            last_ = entry;
    } else {
        entry->next = predecessor->next;
        predecessor->next = entry;
        if (predecessor == last_)
            last_ = entry;
    }
    totalSize_ += int32_t(entry->length) + 4;
}

void RecordList::Remove(RecordEntry *entry, RecordEntry *predecessor)
{
    if (entry == walkHint_)
        walkHint_ = nullptr;
    if (entry == lastRowStart_)
        lastRowStart_ = entry->next && entry->next->Row() == entry->Row() ? entry->next : nullptr;
    if (predecessor)
        predecessor->next = entry->next;
    else
        first_ = entry->next;
    if (entry == last_)
        last_ = predecessor;
    // Keep the walk state pointing at live entries.
    if (cursor_ == entry)
        cursor_ = entry->next;
    if (current_ == entry)
        current_ = nullptr;
    if (previous_ == entry)
        previous_ = nullptr;
    totalSize_ -= int32_t(entry->length) + 4;
    Retire(entry);
}

void RecordList::ReplaceEntry(RecordEntry *old, RecordEntry *predecessor, RecordEntry *entry)
{
    InsertAfter(old, entry);
    Remove(old, predecessor);
}

// Cells f..l of a MULRK or MULBLANK, taken from `run`, as one record of their own.
static RecordEntry *PartOfRun(const RecordEntry *run, int row, int firstColumn, int from, int to)
{
    const bool rk = run->opcode == wb::op::kMulRk;
    const int width = rk ? 6 : 2;
    const uint8_t *cells = run->Data() + 4;
    const int count = to - from + 1;
    uint8_t body[6 + 6 * 256];
    PutU16(body, uint16_t(row));
    PutU16(body + 2, uint16_t(from));
    if (count == 1) {
        std::memcpy(body + 4, cells + (from - firstColumn) * width, size_t(width));
        return RecordList::MakeKeyedRecord(rk ? wb::op::kRk : wb::op::kBlank, 4 + width, body, row, from, to,
                                           4 + width);
    }
    std::memcpy(body + 4, cells + (from - firstColumn) * width, size_t(count * width));
    PutU16(body + 4 + count * width, uint16_t(to));
    const int length = 6 + count * width;
    return RecordList::MakeKeyedRecord(run->opcode, length, body, row, from, to, length);
}

Result RecordList::SplitRun(RecordEntry *run, RecordEntry *predecessor, RecordEntry *entry, int column)
{
    const int f = run->FirstColumn();
    const int l = run->LastColumn();
    const int row = run->Row();
    RecordEntry *at = predecessor;
    if (column > f) {
        RecordEntry *left = PartOfRun(run, row, f, f, column - 1);
        if (!left) {
            Retire(entry);
            current_ = nullptr;
            return Result::OutOfMemory;
        }
        InsertAfter(at, left);
        at = left;
    }
    InsertAfter(at, entry);
    at = entry;
    // A new record spanning several columns (a run of its own) covers them all.
    const int covered = std::max(column, entry->LastColumn());
    if (l > covered) {
        RecordEntry *right = PartOfRun(run, row, f, covered + 1, l);
        if (!right)
            return Result::OutOfMemory;
        InsertAfter(at, right);
        at = right;
    }
    // The run now follows the pieces that replace it.
    RecordEntry *runPredecessor = at;
    while (runPredecessor->next != run)
        runPredecessor = runPredecessor->next;
    Remove(run, runPredecessor);
    return Result::Ok;
}

// A run whose body matches the columns its key names; anything else is left alone.
static bool SplittableRun(const RecordEntry *e)
{
    if (e->opcode != wb::op::kMulRk && e->opcode != wb::op::kMulBlank)
        return false;
    const int count = e->LastColumn() - e->FirstColumn() + 1;
    if (count < 1)
        return false;
    const int width = e->opcode == wb::op::kMulRk ? 6 : 2;
    return e->RecordLength() >= 6 + count * width && e->length >= e->RecordLength();
}

Result RecordList::PutCellRecord(uint16_t opcode, int length, const void *data, int row, int firstColumn,
                                 int lastColumn, int appendFlag, int storedLength)
{
    RecordEntry *entry =
        MakeCellEntry(opcode, length, data, CellKey(row, firstColumn, lastColumn), storedLength);
    if (!entry)
        return KeyedSizesFit(length, data, storedLength) ? Result::OutOfMemory : Result::BadArgument;
    current_ = entry;
    if (appendFlag) {
        Link(entry);
        return Result::Ok;
    }
    const uint32_t key = entry->key;
    const int newRow = int(key >> 16);
    const int newColumn = int((key >> 8) & 0xFF);
    // Records arriving in key order (a template being read, cells written row by row) go last
    // without a walk, unless the last entry is a run of the same row that covers the column.
    if (last_ && last_->key < key && last_->opcode != wb::op::kRow &&
        !(last_->Row() == newRow && SplittableRun(last_) && newColumn <= last_->LastColumn())) {
        Link(entry);
        return Result::Ok;
    }
    // Every entry up to the hint stands in a row above the new one, so the walk would pass them.
    RecordEntry *predecessor = WalkStartFor(newRow);
    // The last entry before the new row is reached, and the largest key up to it: the next walk's
    // start. It stays before whatever this walk changes.
    RecordEntry *hint = predecessor;
    uint32_t hintMaxKey = predecessor ? walkHintMaxKey_ : 0;
    uint32_t maxKey = hintMaxKey;
    const uint32_t rowStart = uint32_t(newRow) << 16;
    auto keepHint = [&](Result answer) {
        if (hint) {
            walkHint_ = hint;
            walkHintMaxKey_ = hintMaxKey;
        }
        return answer;
    };
    for (RecordEntry *e = predecessor ? predecessor->next : first_; e; predecessor = e, e = e->next) {
        if (e->Row() == newRow) {
            if (SplittableRun(e) && newColumn >= e->FirstColumn() && newColumn <= e->LastColumn())
                return keepHint(SplitRun(e, predecessor, entry, newColumn));
            if (e->opcode == wb::op::kRow) {
                ReplaceEntry(e, predecessor, entry);
                return keepHint(Result::Ok);
            }
        }
        if (e->key < key) {
            maxKey = std::max(maxKey, e->key);
            if (maxKey < rowStart) {
                hint = e;
                hintMaxKey = maxKey;
            }
            continue;
        }
        if (e->key == key)
            ReplaceEntry(e, predecessor, entry);
        else
            InsertAfter(predecessor, entry);
        return keepHint(Result::Ok);
    }
    Link(entry);
    return keepHint(Result::Ok);
}

Result RecordList::PutKeyedRecord(uint16_t opcode, int length, const void *data, int key1, int key2, int key3,
                                  int appendFlag, int storedLength)
{
    RecordEntry *entry = MakeKeyedRecord(opcode, length, data, key1, key2, key3, storedLength);
    if (!entry)
        return KeyedSizesFit(length, data, storedLength) ? Result::OutOfMemory : Result::BadArgument;
    current_ = entry;
    if (appendFlag) {
        Link(entry);
        return Result::Ok;
    }
    const uint32_t key = entry->key;
    RecordEntry *predecessor = nullptr;
    for (RecordEntry *e = first_; e; predecessor = e, e = e->next) {
        if ((e->opcode == wb::op::kTxo || e->opcode == wb::op::kContinue) &&
            ((e->key >> 16) & 0xFF) == uint32_t(key1 & 0xFF) &&
            ((e->key >> 8) & 0xFF) == uint32_t(key2 & 0xFF)) {
            ReplaceEntry(e, predecessor, entry);
            return Result::Ok;
        }
    }
    predecessor = nullptr;
    for (RecordEntry *e = first_; e; predecessor = e, e = e->next) {
        if (e->key < key)
            continue;
        if (e->key == key)
            ReplaceEntry(e, predecessor, entry);
        else
            InsertAfter(predecessor, entry);
        return Result::Ok;
    }
    Link(entry);
    return Result::Ok;
}
