// Templates read once: a report makes many pages from one template, and each page would read and
// sort the same file's records again. The engine keeps, per template path, the file's bytes and
// the book its record pass made, and copies that book for the next page instead.
//
// A kept template is served only for exactly the bytes it was made from. The file's identity
// (device, inode, size, modification and change times) is trusted alone only once the file had
// been left alone for a while before it was read (its times well before the read), so that a
// change cannot hide inside the coarse ticks of a file system's clock; until then every lookup
// reads the file and compares its bytes. A file replaced, rewritten or touched is read again.
//
// Thread rule: as the book table's (BookTable.h): each thread keeps its own templates.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/workbook/BookData.h"
#include "engine/workbook/CompoundBookFile.h"

namespace wb
{

// What the record pass made of a template's bytes.
struct ParsedTemplate {
    std::vector<uint8_t> bytes;     // the file as read
    std::unique_ptr<BookData> book; // the copy's book right after the record pass, nothing put
    std::unique_ptr<CompoundBookFile> templateFile; // the template itself, in its read form
};

// The template as it is on disk now.
struct TemplateLookup {
    // The template kept for these very bytes, or null: then `bytes` holds the file as read, for
    // the caller to parse and hand to KeepTemplate.
    const ParsedTemplate *parsed = nullptr;
    std::vector<uint8_t> bytes;
    struct Identity {
        uint64_t device = 0, inode = 0;
        int64_t size = 0;
        int64_t modified = 0, changed = 0; // nanoseconds since the epoch
        bool operator==(const Identity &) const = default;
    } identity;
    bool settled = false; // the file's times were well before the read
};

// False when the template cannot be read as a plain file (it is not there, it is a folder, a
// pipe or a device, or it passes the 2 GB the engine handles). `now`, when given, is the file's
// status the caller has just taken (so that it is not taken twice).
bool LookUpTemplate(const std::string &path, TemplateLookup &found, const struct stat *now = nullptr);
// The same without looking at the kept templates: the file read, its bytes in `found`.
bool ReadTemplateBytes(const std::string &path, TemplateLookup &found);

// Keeps what the record pass made of `found.bytes` for the next lookups of `path`. A template
// too large to keep is not kept; the least recently used one gives way to a new one.
void KeepTemplate(const std::string &path, TemplateLookup &&found, std::unique_ptr<BookData> book,
                  std::unique_ptr<CompoundBookFile> templateFile);

// For tests: how long a file must have been left alone before it was read for its identity to be
// trusted without comparing its bytes (2 seconds unless set, for every thread); the templates
// parsed and the template files read by the calling thread since it began; forgetting every
// template the calling thread keeps.
void SetTemplateSettleTime(std::chrono::milliseconds time);
struct TemplateCacheCounts {
    long parsed = 0; // lookups that found no kept template for the bytes
    long read = 0;   // lookups that read the file
};
TemplateCacheCounts TemplateCacheCountsNow();
void ForgetTemplates();

} // namespace wb
