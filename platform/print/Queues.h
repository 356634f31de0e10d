// What the print service says of a queue, each answer one question of the call's: its attributes
// (state, words, make and the like), its set-up as the print dialogs read it from its PPD (papers,
// resolutions, sides, colour), and its media and margins (for a job's options and the printable
// area). The set-up is kept by each thread until the queue's set-up changes (the service's
// printer-config-change-time), so a queue's PPD is read once, not at every print; the rest is asked
// once a user action (KeepAnswers) or once a call outside one.
//
// A queue's PPD is fetched from its service, as any client of a print server fetches it; where the
// service is this machine's own scheduler and this process may read the scheduler's copy of it (root
// may), that copy is read instead, which saves a question and nothing more.
//
// All of it is asked inside the print service's door.
#pragma once

#include "platform/print/QueueMedia.h"
#include "platform/print/ServiceCall.h"
#include "platform/print/print.h"

#include <memory>
#include <string>
#include <vector>

namespace print::detail
{

// A queue's set-up as the print dialogs show it, read from its PPD as Qt's print support reads it.
struct QueueSetUp {
    std::vector<Paper> papers;
    Paper defaultPaper;
    std::vector<int> resolutions;  // dots per inch
    int defaultResolution = 0;     // what it prints at unless a job says otherwise; 0 where it says none
    int defaultResolutionDown = 0; // its figure down the page, which a PPD may give apart ("1200x600dpi")
    Paper smallest, largest;       // the custom sizes it takes; 0 by 0 where it takes none
    bool colour = false;           // it prints in colour
    bool defaultColour = false;
    bool duplexLong = false, duplexShort = false;
    int defaultDuplex = 1; // 1 one-sided, 2 long edge, 3 short edge
};

struct Queue {
    std::string name; // as the service spells it
    int state = 0;    // printer-state: 3 idle, 4 printing, 5 stopped
    std::string stateMessage;
    std::string info, location, makeAndModel;
    unsigned type = 0; // printer-type
    // Null where the queue has no PPD: the dialogs then know nothing of it.
    std::shared_ptr<const QueueSetUp> setUp;
    // Where its PPD came and could not be read, why (for the user).
    std::string setUpUnread;
    // Its media and their margins, asked the first time they are needed.
    std::shared_ptr<const QueueMedia> media;
    bool mediaAsked = false;
};

// The queue `name` as the scheduler's requests name it: its printer-uri, and the resource a request
// about it is posted to ("/printers/<name>", the name's bytes as a path takes them). Empty where no
// URI can be made of the name.
std::string QueueUri(const std::string &name);
std::string QueueResource(const std::string &name);

// An IPP request of `operation` about the queue whose printer-uri is `uri`, asked as this user.
ipp_t *QueueRequest(ipp_op_t operation, const std::string &uri);

// The queue `printer` ("name" or "name/instance"); null where it is not there or the service did
// not answer `call`. Kept for the action where a KeepAnswers lives.
std::shared_ptr<Queue> FindQueue(ServiceCall &call, const std::string &printer);

// The queue's media and margins; null where the service did not answer.
const QueueMedia *MediaOf(ServiceCall &call, Queue &queue);

// The printers the service lists, instances of the user's options included, and the default one as
// the user's settings or the service choose it ("" where none). False where the service did not
// answer.
bool Destinations(ServiceCall &call, std::vector<std::string> &printers, std::string &defaultPrinter);

} // namespace print::detail
