#include "platform/print/Queues.h"
#include "platform/print/KeptAnswers.h"
#include "platform/print/QueueSetUp.h"
#include "platform/print/UserOptions.h"

#include <cups/cups.h>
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

// What a queue is asked: what the dialogs show of it, its state and its words, its kind, and when its
// set-up last changed.
const char *const kQueueAttributes[] = {
    "printer-name", "printer-type",     "printer-state",          "printer-state-message",
    "printer-info", "printer-location", "printer-make-and-model", "printer-config-change-time",
};

// A text attribute's value; empty where it has none.
std::string TextOf(ipp_attribute_t *attribute)
{
    const char *text = ippGetString(attribute, 0, nullptr);
    return text ? text : "";
}

// This machine's own scheduler, whose copy of a queue's PPD lies under its server root: its socket
// where the system puts it, or its port on this machine.
bool ThisMachinesScheduler()
{
    const std::string server = cupsServer();
    if (server[0] == '/')
        return server == "/run/cups/cups.sock" || server == "/var/run/cups/cups.sock";
    return (server == "localhost" || server == "127.0.0.1" || server == "[::1]" || server == "::1") &&
           ippPort() == 631;
}

// A thread's queues' set-ups, by service and queue, with the set-up time each was read for.
struct KnownSetUp {
    int changed = 0;
    std::string chosen; // the user's options it was read with
    std::shared_ptr<const QueueSetUp> setUp;
};
thread_local std::map<std::string, KnownSetUp> knownSetUps;

// The scheduler's own copy of the queue's PPD, where this process may read it (root may; a user may
// not): this machine's scheduler keeps it under its server root. The name is the one the service
// gave, a file name of its folder.
int LocalPpd(const std::string &name)
{
    if (!ThisMachinesScheduler())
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
    const std::string queue = QueueResource(name);
    const http_status_t status = queue.empty() ? HTTP_STATUS_NOT_FOUND : call.Fetch(queue + ".ppd", fd);
    if (status != HTTP_STATUS_OK || ::lseek(fd, 0, SEEK_SET) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// The user's own options for the queue (its defaults chosen with lpoptions) are marked on the PPD, as
// Qt's print support marks them.
std::shared_ptr<const QueueSetUp> SetUpOf(ServiceCall &call, const std::string &address, Queue &queue,
                                          const std::string &printer, const std::string &chosen, int changed)
{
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
    std::string unread;
    known.setUp = ReadSetUp(fd, queue.type, chosen, &unread);
    if (!known.setUp) {
        knownSetUps.erase(address + '\n' + printer);
        queue.setUpUnread = "プリンタ「" + printer + "」の説明 (PPD) を読み取れません: " + unread;
        return nullptr;
    }
    known.changed = changed;
    known.chosen = chosen;
    return known.setUp;
}

} // namespace

std::string QueueUri(const std::string &name)
{
    char uri[HTTP_MAX_URI];
    if (name.empty() || httpAssembleURIf(HTTP_URI_CODING_ALL, uri, sizeof uri, "ipp", nullptr, "localhost",
                                         ippPort(), "/printers/%s", name.c_str()) != HTTP_URI_STATUS_OK)
        return {};
    return uri;
}

std::string QueueResource(const std::string &name)
{
    const std::string uri = QueueUri(name);
    char scheme[32], user[256], host[256], resource[HTTP_MAX_URI];
    int port = 0;
    if (uri.empty() ||
        httpSeparateURI(HTTP_URI_CODING_NONE, uri.c_str(), scheme, sizeof scheme, user, sizeof user, host,
                        sizeof host, &port, resource, sizeof resource) != HTTP_URI_STATUS_OK)
        return {};
    return resource;
}

ipp_t *QueueRequest(ipp_op_t operation, const std::string &uri)
{
    ipp_t *request = ippNewRequest(operation);
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri.c_str());
    ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr, cupsUser());
    return request;
}

namespace
{

// A Get-Printer-Attributes request for the queue `name`, asking for `attributes`.
ipp_t *AttributesRequest(const std::string &uri, const char *const *attributes, int count)
{
    ipp_t *request = QueueRequest(IPP_OP_GET_PRINTER_ATTRIBUTES, uri);
    ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", count, nullptr,
                  attributes);
    return request;
}

} // namespace

std::shared_ptr<Queue> FindQueue(ServiceCall &call, const std::string &printer)
{
    Answers *answers = KeptAnswers();
    if (answers) {
        const auto known = answers->queues.find(printer);
        if (known != answers->queues.end())
            return known->second;
    }
    const std::string name = printer.substr(0, printer.find('/'));
    const std::string uri = QueueUri(name);
    if (uri.empty())
        return nullptr;
    ipp_t *response = call.Request(
        [&] { return AttributesRequest(uri, kQueueAttributes, int(std::size(kQueueAttributes))); }, "/");
    std::shared_ptr<Queue> queue;
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE) {
        queue = std::make_shared<Queue>();
        queue->name = name;
        int changed = 0;
        for (ipp_attribute_t *a = ippFirstAttribute(response); a; a = ippNextAttribute(response)) {
            const char *key = ippGetName(a);
            if (!key || ippGetGroupTag(a) != IPP_TAG_PRINTER)
                continue;
            const std::string_view k = key;
            if (k == "printer-name")
                queue->name = TextOf(a);
            else if (k == "printer-state")
                queue->state = ippGetInteger(a, 0);
            else if (k == "printer-state-message")
                queue->stateMessage = TextOf(a);
            else if (k == "printer-info")
                queue->info = TextOf(a);
            else if (k == "printer-location")
                queue->location = TextOf(a);
            else if (k == "printer-make-and-model")
                queue->makeAndModel = TextOf(a);
            else if (k == "printer-type")
                queue->type = unsigned(ippGetInteger(a, 0));
            else if (k == "printer-config-change-time")
                changed = ippGetInteger(a, 0);
        }
        // An instance is the user's: one no options line names is no printer, not its queue.
        const std::vector<UserOptionsLine> lines = UserOptions();
        if (name.size() != printer.size() && !NamedInUserOptions(lines, printer))
            queue.reset();
        else
            queue->setUp = SetUpOf(call, ThisThreadsService().name, *queue, printer,
                                   UserOptionsOf(lines, printer), changed);
    }
    ippDelete(response);
    // A queue not there is an answer too; a service that did not answer keeps nothing.
    if (answers && (queue || call.Answered()))
        answers->queues.emplace(printer, queue);
    return queue;
}

const QueueMedia *MediaOf(ServiceCall &call, Queue &queue)
{
    if (queue.mediaAsked)
        return queue.media.get();
    const std::string uri = QueueUri(queue.name);
    ipp_t *response =
        uri.empty()
            ? nullptr
            : call.Request([&] { return AttributesRequest(uri, kMediaAttributes, kMediaAttributeCount); },
                           QueueResource(queue.name));
    if (response && ippGetStatusCode(response) <= IPP_STATUS_OK_EVENTS_COMPLETE)
        queue.media = ReadMedia(response);
    ippDelete(response);
    queue.mediaAsked = queue.media || call.Answered();
    return queue.media.get();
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
    ipp_t *response = call.Request(
        [] {
            static const char *const wanted[] = {"printer-name", "printer-type"};
            ipp_t *request = ippNewRequest(IPP_OP_CUPS_GET_PRINTERS);
            ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_NAME, "requesting-user-name", nullptr,
                         cupsUser());
            ippAddStrings(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes",
                          int(std::size(wanted)), nullptr, wanted);
            return request;
        },
        "/");
    if (!response)
        return call.Answered();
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
