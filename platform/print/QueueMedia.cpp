/*
 * Reads a queue's media from the service's answer and picks the medium a paper size prints on.
 * ReadMedia takes media-col-database where the answer has it, else the media-supported names,
 * which it measures through libcups's PWG tables. It then sorts by width, then length.
 * MediumForSize relies on that order: it rounds the asked size to a PWG standard and gathers
 * entries of exactly that size, else fits it into the custom range, else gathers one adjacent run
 * of close entries, and Ordinary picks among what it gathered.
 */
#include "platform/print/QueueMedia.h"

#include <cups/pwg.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace print::detail
{

// Both are asked so that a service without the database still answers with the names ReadMedia
// falls back to.
const char *const kMediaAttributes[] = {"media-col-database", "media-supported"};
const int kMediaAttributeCount = int(std::size(kMediaAttributes));

namespace
{

// Margins the service gives a medium it names without any (1/4 inch at the sides, 1/2 inch at the
// top and bottom), as libcups gives them.
constexpr int kSideMargin = 635, kEndMargin = 1270;

// Two sizes within 5 points (176 hundredths of a millimetre) of each other are one paper.
constexpr int kCloseEnough = 176;

// Only an integer-tagged attribute counts; any other tag, or none, gives `otherwise`.
int Integer(ipp_t *collection, const char *name, int otherwise = 0)
{
    ipp_attribute_t *attribute = ippFindAttribute(collection, name, IPP_TAG_INTEGER);
    return attribute ? ippGetInteger(attribute, 0) : otherwise;
}

// Any tag is found, then only keyword and name tags give text, so a name is never read from some
// other kind of value.
std::string Keyword(ipp_t *collection, const char *name)
{
    ipp_attribute_t *attribute = ippFindAttribute(collection, name, IPP_TAG_ZERO);
    if (!attribute)
        return {};
    const ipp_tag_t tag = ippGetValueTag(attribute);
    if (tag != IPP_TAG_KEYWORD && tag != IPP_TAG_NAME && tag != IPP_TAG_NAMELANG)
        return {};
    const char *text = ippGetString(attribute, 0, nullptr);
    return text ? text : "";
}

// A margin the entry lacks keeps the value already in `medium`: the range case presets libcups's
// defaults, while an ordinary entry's start at 0, which Ordinary treats as borderless.
void ReadMargins(ipp_t *collection, Medium &medium)
{
    medium.left = Integer(collection, "media-left-margin", medium.left);
    medium.top = Integer(collection, "media-top-margin", medium.top);
    medium.right = Integer(collection, "media-right-margin", medium.right);
    medium.bottom = Integer(collection, "media-bottom-margin", medium.bottom);
}

void ReadDatabase(ipp_attribute_t *database, QueueMedia &media)
{
    for (int i = 0; i < ippGetCount(database); ++i) {
        ipp_t *entry = ippGetCollection(database, i);
        ipp_attribute_t *size = ippFindAttribute(entry, "media-size", IPP_TAG_BEGIN_COLLECTION);
        if (!size)
            continue;
        ipp_t *dimensions = ippGetCollection(size, 0);
        ipp_attribute_t *x = ippFindAttribute(dimensions, "x-dimension", IPP_TAG_ZERO);
        ipp_attribute_t *y = ippFindAttribute(dimensions, "y-dimension", IPP_TAG_ZERO);
        if (!x || !y)
            continue;
        Medium medium;
        // Each range entry overwrites the bounds, so where several are listed the last one decides
        // the custom sizes and their margins.
        if (ippGetValueTag(x) == IPP_TAG_RANGE && ippGetValueTag(y) == IPP_TAG_RANGE) {
            // Sizes between two: the custom sizes it takes, with this entry's margins.
            int upper = 0;
            media.custom = true;
            medium.left = medium.right = kSideMargin;
            medium.top = medium.bottom = kEndMargin;
            ReadMargins(entry, medium);
            media.smallest = media.largest = medium;
            // ippGetRange returns the lower bound and writes the upper one through the pointer.
            media.smallest.width = ippGetRange(x, 0, &upper);
            media.largest.width = upper;
            media.smallest.length = ippGetRange(y, 0, &upper);
            media.largest.length = upper;
            continue;
        }
        if (ippGetValueTag(x) != IPP_TAG_INTEGER)
            continue;
        medium.width = ippGetInteger(x, 0);
        if (ippGetValueTag(y) == IPP_TAG_INTEGER) {
            medium.length = ippGetInteger(y, 0);
        } else if (ippGetValueTag(y) == IPP_TAG_RANGE) {
            // A roll: as long as it takes.
            ippGetRange(y, 0, &medium.length);
        } else {
            continue;
        }
        ReadMargins(entry, medium);
        medium.name = Keyword(entry, "media-size-name");
        if (medium.name.empty())
            medium.name = Keyword(entry, "media-key");
        media.media.push_back(std::move(medium));
    }
}

void ReadNames(ipp_attribute_t *supported, QueueMedia &media)
{
    for (int i = 0; i < ippGetCount(supported); ++i) {
        const char *name = ippGetString(supported, i, nullptr);
        if (!name)
            continue;
        // A self-describing PWG name is tried first, then a legacy name such as "A4"; a name
        // neither table knows is dropped.
        pwg_media_t *pwg = pwgMediaForPWG(name);
        if (!pwg)
            pwg = pwgMediaForLegacy(name);
        if (!pwg)
            continue;
        Medium medium{pwg->width, pwg->length, kSideMargin, kEndMargin, kSideMargin, kEndMargin, name};
        // Both prefixes are 11 characters; these names only set the custom bounds and are never
        // listed as media.
        if (std::strncmp(name, "custom_min_", 11) == 0) {
            media.custom = true;
            media.smallest = medium;
        } else if (std::strncmp(name, "custom_max_", 11) == 0) {
            media.custom = true;
            media.largest = medium;
        } else {
            media.media.push_back(std::move(medium));
        }
    }
}

bool SameSize(const Medium &a, int width, int length)
{
    return a.width == width && a.length == length;
}

bool Close(const Medium &a, int width, int length)
{
    return std::abs(a.width - width) <= kCloseEnough && std::abs(a.length - length) <= kCloseEnough;
}

// Of a size's entries, the one with the smallest margins that are not borderless: an entry replaces
// the one chosen so far where each of its margins is no larger (or the chosen one's is none).
const Medium *Ordinary(const std::vector<const Medium *> &entries)
{
    const Medium *best = entries.front();
    for (const Medium *m : entries) {
        // A candidate margin beats the chosen one where it is positive and no larger, or where the
        // chosen one is 0. Example: chosen 0/0/0/0 and candidate 300 each, it replaces; chosen 300
        // and candidate 0, it does not.
        const auto smaller = [](int candidate, int chosen) {
            return (candidate > 0 && candidate <= chosen) || chosen == 0;
        };
        // Every margin must be no larger and at least one must differ, so an identical duplicate
        // never displaces the earlier entry.
        if (m != best && smaller(m->left, best->left) && smaller(m->right, best->right) &&
            smaller(m->top, best->top) && smaller(m->bottom, best->bottom) &&
            (m->left != best->left || m->right != best->right || m->top != best->top ||
             m->bottom != best->bottom))
            best = m;
    }
    return best;
}

} // namespace

std::shared_ptr<const QueueMedia> ReadMedia(ipp_t *answer)
{
    auto media = std::make_shared<QueueMedia>();
    if (ipp_attribute_t *database = ippFindAttribute(answer, "media-col-database", IPP_TAG_BEGIN_COLLECTION))
        ReadDatabase(database, *media);
    else if (ipp_attribute_t *supported = ippFindAttribute(answer, "media-supported", IPP_TAG_ZERO))
        ReadNames(supported, *media);
    // stable_sort keeps a size's entries in the service's order, which makes Ordinary start from
    // the service's first entry and makes adjacent close sizes neighbours for the run at 511.
    std::stable_sort(media->media.begin(), media->media.end(), [](const Medium &a, const Medium &b) {
        return a.width != b.width ? a.width < b.width : a.length < b.length;
    });
    return media;
}

bool MediumForSize(const QueueMedia &media, int width, int length, Medium &found)
{
    // The asked size is replaced by the standard size libcups rounds it to; where libcups gives
    // none, the lookup fails.
    pwg_media_t *standard = pwgMediaForSize(width, length);
    if (!standard)
        return false;
    const int w = standard->width, l = standard->length;
    std::vector<const Medium *> entries;
    for (const Medium &m : media.media)
        if (SameSize(m, w, l))
            entries.push_back(&m);
    // The custom range is used only when no listed medium has the exact size, and it takes the
    // smallest bound's margins.
    if (entries.empty() && media.custom && w >= media.smallest.width && w <= media.largest.width &&
        l >= media.smallest.length && l <= media.largest.length) {
        found = media.smallest;
        found.width = w;
        found.length = l;
        found.name = standard->pwg;
        return true;
    }
    // Only a contiguous run counts: with entries A close, B not close, C close, only A is taken.
    if (entries.empty()) {
        // The first medium close to it, and those close to it after that one.
        for (const Medium &m : media.media)
            if (Close(m, w, l) && (entries.empty() || &m == entries.back() + 1))
                entries.push_back(&m);
    }
    if (entries.empty())
        return false;
    found = *Ordinary(entries);
    // An entry the service left unnamed is asked for by the standard PWG name.
    if (found.name.empty())
        found.name = standard->pwg;
    return true;
}

} // namespace print::detail
