// The registry of row-height factor tables, with the built-in table of "ＭＳ Ｐゴシック".
#include "engine/view/RowFactors.h"

#include "platform/fork/fork.h"
#include "platform/memory/PagedArray.h"

#include <cmath>
#include <mutex>

namespace view
{
namespace
{

constexpr std::int16_t kMsPGothicValues[] = {
#include "engine/view/RowFactorMsPGothic.inc"
};
static_assert(std::size(kMsPGothicValues) == 390);

// "ＭＳ Ｐゴシック" in code page 932.
constexpr RowFactorTable kMsPGothic{"\x82l\x82r \x82o\x83S\x83V\x83"
                                    "b\x83N",
                                    0, 39.9, kMsPGothicValues};

struct Registry {
    std::mutex lock;
    forks::HeldAcrossForks<std::mutex> lockAcrossForks{lock, forks::Rank::rowFactors};
    mem::PagedArray<const RowFactorTable *, 8> tables;
    Registry() { *tables.At(0) = &kMsPGothic; }
};

Registry &TheRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace

int RegisterRowFactorTable(const RowFactorTable *table)
{
    Registry &r = TheRegistry();
    std::lock_guard guard(r.lock);
    const int slot = r.tables.Count();
    *r.tables.At(slot) = table;
    return slot;
}

std::int32_t LookupRowFactor(std::string_view faceName, int sizeTenths)
{
    Registry &r = TheRegistry();
    std::lock_guard guard(r.lock);
    const RowFactorTable *table = *r.tables.At(0);
    for (int i = 0; i < r.tables.Count(); ++i)
        if (const RowFactorTable *t = *r.tables.At(i); faceName == t->faceName) {
            table = t;
            break;
        }
    // Below 1.0 point the size lies before the first entry: it takes that entry, as sizes past
    // the table's end do.
    if (sizeTenths < 10 || std::lround(table->largestSize * 10) < sizeTenths)
        return table->values[0];
    return table->values[sizeTenths - 10];
}

} // namespace view
