// A queue's media and their unprintable margins, as its print service lists them (media-col-database,
// which CUPS fills from the queue's PPD, its *PageSize and *ImageableArea, or from the device's own
// list; else the names of media-supported), asked in one question of this layer's own; and the medium
// a paper of a given size prints on, chosen as libcups's lookup by size chooses it for ordinary
// printing. libcups's own question for them (cupsCopyDestInfo) sleeps and asks again on its own while
// the service answers that it is busy, which no deadline of a question can bound.
#pragma once

#include <cups/ipp.h>

#include <memory>
#include <string>
#include <vector>

namespace print::detail
{

// A medium, sizes and margins in 0.01 mm as the page lies upright, and the name a job asks for it by.
struct Medium {
    int width = 0, length = 0;
    int left = 0, top = 0, right = 0, bottom = 0;
    std::string name; // its media-size-name or media-key; empty where the service gives neither
};

struct QueueMedia {
    std::vector<Medium> media; // by width, then length; a size's entries in the service's order
    bool custom = false;       // it takes sizes between these two, with the smallest one's margins
    Medium smallest, largest;
};

// The printer attributes the media are read from, for the question.
extern const char *const kMediaAttributes[];
extern const int kMediaAttributeCount;

// The media in the answer to that question.
std::shared_ptr<const QueueMedia> ReadMedia(ipp_t *answer);

// The medium a paper of `width` x `length` (0.01 mm, upright) prints on: the service's medium of that
// size (the standard size it rounds to), with the smallest margins it has for it that are not
// borderless; else a custom size the queue takes; else a medium within 5 points of it. Its name is
// the service's, else the standard name of the size. False where the queue has no such medium.
bool MediumForSize(const QueueMedia &media, int width, int length, Medium &found);

} // namespace print::detail
