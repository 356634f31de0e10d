// The picture store of the drawing group, read as its records pass by: the group may run to
// megabytes of picture bytes over hundreds of CONTINUE records, of which only a few header
// bytes per picture matter here, so nothing of it is gathered beyond those bytes.
#include "engine/workbook/ShapeBlipTables.h"

#include <algorithm>

#include "engine/workbook/CompoundBookFile.h"
#include "engine/workbook/EngineTypes.h"

using namespace wb;

using wb::GetU16;
using wb::GetU32;

namespace
{

constexpr uint16_t kBlipStore = 0xF001;
constexpr int kTagByte = 68; // of a store entry, passed on to the view
constexpr int kEmf = 2, kJpeg = 5, kPng = 6, kDib = 7;

// Takes the group's data chunk by chunk (record by record) and asks for the few bytes it needs
// at increasing offsets of the group.
class BlipStoreScanner
{
  public:
    explicit BlipStoreScanner(BlipTables &tables) : tables_(tables) {}

    bool Done() const { return stage_ == Stage::Done; }

    void Feed(const uint8_t *data, int64_t size)
    {
        while (stage_ != Stage::Done) {
            const int64_t from = want_ + int64_t(got_.size());
            if (from >= base_ + size)
                break;
            if (from < base_) { // a wanted byte lies in a chunk already gone: cannot happen
                stage_ = Stage::Done;
                break;
            }
            const int64_t take =
                std::min<int64_t>(int64_t(need_) - int64_t(got_.size()), base_ + size - from);
            got_.insert(got_.end(), data + (from - base_), data + (from - base_) + take);
            if (got_.size() == need_)
                Step();
        }
        base_ += size;
    }

  private:
    enum class Stage { GroupHead, StoreHead, EntryHead, EntryTag, Done };

    void Ask(int64_t at, size_t count, Stage stage)
    {
        want_ = at;
        need_ = count;
        got_.clear();
        stage_ = stage;
    }

    void Step()
    {
        const uint8_t *g = got_.data();
        switch (stage_) {
        case Stage::GroupHead: // the drawing-group record's length, at 12
            firstChild_ = GetU32(g + 12);
            Ask(16 + firstChild_, 8, Stage::StoreHead);
            break;
        case Stage::StoreHead: {
            const uint16_t word = GetU16(g);
            if ((word & 0xF) != 0xF || GetU16(g + 2) != kBlipStore || (word >> 4) == 0) {
                stage_ = Stage::Done;
                break;
            }
            entries_ = word >> 4;
            tables_.textures.assign(size_t(entries_), -1);
            tables_.patterns.assign(size_t(entries_), -1);
            Ask(24 + firstChild_, 8, Stage::EntryHead);
            break;
        }
        case Stage::EntryHead: {
            entryAt_ = want_;
            kind_ = GetU16(g) >> 4;
            entryEnd_ = entryAt_ + 8 + int64_t(GetU32(g + 4));
            if (kind_ == 0 || kind_ == kEmf) {
                NextEntry();
            } else if (kind_ == kJpeg || kind_ == kPng || kind_ == kDib) {
                if (entryAt_ + kTagByte < entryEnd_)
                    Ask(entryAt_ + kTagByte, 1, Stage::EntryTag);
                else
                    NextEntry(); // the byte is not the entry's: the tables keep -1
            } else {
                stage_ = Stage::Done; // a kind without codes ends the filling
            }
            break;
        }
        case Stage::EntryTag: {
            const int16_t tag = g[0];
            if (kind_ == kJpeg)
                tables_.textures[size_t(index_)] = tag;
            if (kind_ == kDib && tag >= 196 && tag <= 243)
                tables_.patterns[size_t(index_)] = tag;
            NextEntry();
            break;
        }
        default:
            break;
        }
    }

    void NextEntry()
    {
        if (++index_ >= entries_) {
            stage_ = Stage::Done;
            return;
        }
        Ask(entryEnd_, 8, Stage::EntryHead);
    }

    BlipTables &tables_;
    Stage stage_ = Stage::GroupHead;
    int64_t base_ = 0; // the group's offset of the chunk being fed
    int64_t want_ = 0;
    size_t need_ = 16;
    std::vector<uint8_t> got_;
    int64_t firstChild_ = 0;
    int entries_ = 0, index_ = 0, kind_ = 0;
    int64_t entryAt_ = 0, entryEnd_ = 0;
};

} // namespace

BlipTables wb::ReadBlipTables(CompoundBookFile &file)
{
    BlipTables tables;
    BlipStoreScanner scanner(tables);
    bool inGroup = false, groupSeen = false;
    file.WalkRecords([&](uint16_t opcode, uint16_t length, const uint8_t *body) {
        if (opcode == wb::op::kMsoDrawingGroup && !groupSeen) {
            inGroup = groupSeen = true;
        } else if (!(inGroup && opcode == wb::op::kContinue)) {
            inGroup = false;
            // The group stands before the SST and within the globals.
            return groupSeen || opcode == wb::op::kSst || opcode == wb::op::kEof;
        }
        scanner.Feed(body, length);
        return scanner.Done();
    });
    return tables;
}
