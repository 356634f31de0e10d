#include "platform/print/Queues.h"
#include "platform/print/KeptAnswers.h"
#include "platform/print/QueueSetUp.h"
#include "platform/print/UserOptions.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <strings.h>

namespace print::detail
{

namespace
{

// What a queue is asked: what libcups's own lookups ask (so that its job functions find what they
// need in the queue's record), its state's words and when its set-up last changed.
const char *const kQueueAttributes[] = {
    "printer-name",
    "printer-uri-supported",
    "device-uri",
    "printer-type",
    "printer-state",
    "printer-state-message",
    "printer-state-reasons",
    "printer-is-accepting-jobs",
    "printer-is-shared",
    "printer-is-temporary",
    "printer-info",
    "printer-location",
    "printer-make-and-model",
    "printer-config-change-time",
};

// An attribute's value as libcups's records of a queue keep it.
std::string ValueOf(ipp_attribute_t *attribute)
{
    std::string value;
    for (int i = 0; i < ippGetCount(attribute); ++i) {
        if (i > 0)
            value += ',';
        switch (ippGetValueTag(attribute)) {
        case IPP_TAG_INTEGER:
        case IPP_TAG_ENUM:
            value += std::to_string(ippGetInteger(attribute, i));
            break;
        case IPP_TAG_BOOLEAN:
            value += ippGetBoolean(attribute, i) ? "true" : "false";
            break;
        default:
            if (const char *text = ippGetString(attribute, i, nullptr))
                value += text;
        }
    }
    return value;
}

void FreeDest(cups_dest_t *dest)
{
    if (dest)
        cupsFreeDests(1, dest);
}

// A thread's queues' set-ups, by service and queue, with the set-up time each was read for.
struct KnownSetUp {
    int changed = 0;
    std::string chosen; // the user's options it was read with
    std::shared_ptr<const QueueSetUp> setUp;
};
thread_local std::map<std::string, KnownSetUp> knownSetUps;

// The scheduler's own copy of the queue's PPD, where this process may read it: a local scheduler
// keeps it under its server root. The name is the one the service gave, a file name of its folder.
int LocalPpd(const std::string &name)
{
    const char *server = cupsServer();
    if (server[0] != '/' && std::strcmp(server, "localhost") != 0)
        return -1;
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..")
        return -1;
    const char *root = std::getenv("CUPS_SERVERROOT");
    const std::string path = std::string(root && *root ? root : "/etc/cups") + "/ppd/" + name + ".ppd";
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
}

// The queue's PPD as the service hands it out; -1 where it has none or did not answer.
int FetchedPpd(ServiceCall &call, const std::string &name)
{
    const int fd = ::memfd_create("ppd", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    char resource[1024];
    httpAssembleURIf(HTTP_URI_CODING_ALL, resource, sizeof resource, nullptr, nullptr, nullptr, 0,
                     "/printers/%s.ppd", name.c_str());
    const http_status_t status = call.Put([&](http_t *http) { return cupsGetFd(http, resource, fd); });
    if (status != HTTP_STATUS_OK || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user's own options for the queue (its defaults chosen with lpoptions) are marked on the PPD, as
// Qt's print support marks them.
std::shared_ptr<const QueueSetUp> SetUpOf(ServiceCall &call, const std::string &address, const Queue &queue,
                                          const std::string &printer, int changed)
{
    const std::string chosen = UserOptionsOf(UserOptions(), printer);
    KnownSetUp &known = knownSetUps[address + '\n' + printer];
    if (known.setUp && changed != 0 && known.changed == changed && known.chosen == chosen)
        return known.setUp;
    int fd = LocalPpd(queue.name);
    if (fd < 0)
        fd = FetchedPpd(call, queue.name);
    if (fd < 0) {
        knownSetUps.erase(address + '\n' + printer);
        return nullptr;
    }
    known.setUp = ReadSetUp(fd, queue.type, chosen);
    known.changed = changed;
    known.chosen = chosen;
    return known.setUp;
}

std::string AddressOf()
{
    const char *server = cupsServer();
    return server[0] == '/' ? std::string(server) : std::string(server) + ":" + std::to_string(ippPort());
}

} // namespace

Queue::~Queue()
{
    const forks::InsideLibrary inside{forks::Library::printService};
    if (forks::TakenMidCall(forks::Library::printService))
        return;
    FreeDest(dest);
    cupsFreeDestInfo(media);
}

std::shared_ptr<Queue> FindQueue(ServiceCall &call, const std::string &printer)
{
    Answers *answers = KeptAnswers();
    if (answers) {
        const auto known = answers->queues.find(printer);
        if (known != answers->queues.end())
            return known->second;
    }
    const std::size_t slash = printer.find('/');
    const std::string name = printer.substr(0, slash);
    if (name.empty())
        return nullptr;
    ipp_t *response = call.Put([&](http_t *http) {
        char uri[HTTP_MAX_URI];
        httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost", ippPort(),
                         "/printers/%s", name.c_str());
        ipp_t *request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(kQueueAttributes)), nullptr, kQueueAttributes);
        return cupsDoRequest(http, request, "/");
    });
    std::shared_ptr<Queue> queue;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        queue = std::make_shared<Queue>();
        queue->name = name;
        int changed = 0;
        cupsAddDest(name.c_str(), slash == std::string::npos ? nullptr : printer.c_str() + slash + 1, 0,
                    &queue->dest);
        for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
            const char *key = ippGetName(a);
            if (!key || ippGetGroupTag(a) != IPP_TAG_PRINTER)
                continue;
            const std::string value = ValueOf(a);
            queue->dest->num_options =
                cupsAddOption(key, value.c_str(), queue->dest->num_options, &queue->dest->options);
            const std::string_view k = key;
            if (k == "printer-name")
                queue->name = value;
            else if (k == "printer-state")
                queue->state = ippGetInteger(a, 0);
            else if (k == "printer-state-message")
                queue->stateMessage = value;
            else if (k == "printer-info")
                queue->info = value;
            else if (k == "printer-location")
                queue->location = value;
            else if (k == "printer-make-and-model")
                queue->makeAndModel = value;
            else if (k == "printer-type")
                queue->type = unsigned(ippGetInteger(a, 0));
            else if (k == "printer-config-change-time")
                changed = ippGetInteger(a, 0);
        }
        queue->setUp = SetUpOf(call, AddressOf(), *queue, printer, changed);
    }
    ippDelete(response);
    // A queue not there is an answer too; a service that did not answer keeps nothing.
    if (answers && (queue || !call.Silent()))
        answers->queues.emplace(printer, queue);
    return queue;
}

cups_dinfo_t *MediaOf(ServiceCall &call, Queue &queue)
{
    if (queue.mediaAsked)
        return queue.media;
    queue.media = call.Put([&](http_t *http) { return cupsCopyDestInfo(http, queue.dest); });
    queue.mediaAsked = queue.media || !call.Silent();
    return queue.media;
}

namespace
{

// In libcups's order: by name, then instance, neither minding case; a queue before its instances.
bool ListedBefore(const std::string &a, const std::string &b)
{
    const std::size_t sa = a.find('/'), sb = b.find('/');
    const int byName = strcasecmp(a.substr(0, sa).c_str(), b.substr(0, sb).c_str());
    if (byName != 0)
        return byName < 0;
    if ((sa == std::string::npos) != (sb == std::string::npos))
        return sa == std::string::npos;
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

} // namespace

bool Destinations(ServiceCall &call, std::vector<std::string> &printers, std::string &defaultPrinter)
{
    printers.clear();
    defaultPrinter.clear();
    ipp_t *response = call.Put([](http_t *http) {
        static const char *const wanted[] = {"printer-name", "printer-type"};
        ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
        ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
        ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                      int(std::size(wanted)), nullptr, wanted);
        return cupsDoRequest(http, request, "/");
    });
    if (!response)
        return !call.Silent() && call.Ask();
    std::string serverDefault;
    std::string name;
    unsigned type = 0;
    // Each printer's attributes come as a group of their own, ended by a separator.
    const auto endOfPrinter = [&] {
        if (!name.empty()) {
            printers.push_back(name);
            if (type & CUPS_PRINTER_DEFAULT)
                serverDefault = name;
        }
        name.clear();
        type = 0;
    };
    for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
        if (ippGetGroupTag(a) != IPP_TAG_PRINTER || !ippGetName(a)) {
            endOfPrinter();
            continue;
        }
        const std::string_view key = ippGetName(a);
        if (key == "printer-name") {
            const char *text = ippGetString(a, 0, nullptr);
            name = text ? text : "";
        } else if (key == "printer-type")
            type = unsigned(ippGetInteger(a, 0));
    }
    endOfPrinter();
    ippDelete(response);

    // The user's choice of default comes first: the environment's, else the options files'.
    std::string chosen;
    const char *env = std::getenv("LPDEST");
    if (!env || !*env)
        if ((env = std::getenv("PRINTER")) && std::strcmp(env, "lp") == 0)
            env = nullptr;
    const std::vector<UserOptionsLine> options = UserOptions();
    const auto listed = [&](const std::string &printer) {
        return std::find(printers.begin(), printers.end(), printer.substr(0, printer.find('/'))) !=
               printers.end();
    };
    std::vector<std::string> instances;
    for (const UserOptionsLine &line : options) {
        if (!listed(line.printer))
            continue;
        if (line.printer.find('/') != std::string::npos)
            instances.push_back(line.printer);
        if (line.isDefault && !(env && *env))
            chosen = line.printer;
    }
    for (const std::string &instance : instances)
        if (std::find(printers.begin(), printers.end(), instance) == printers.end())
            printers.push_back(instance);
    std::sort(printers.begin(), printers.end(), ListedBefore);
    if (env && *env)
        chosen = env;
    defaultPrinter = !chosen.empty() ? chosen : serverDefault;
    if (std::find(printers.begin(), printers.end(), defaultPrinter) == printers.end())
        defaultPrinter.clear();
    return true;
}

} // namespace print::detail
