/*
 * Picks the authorization this process can send a scheduler on this machine without any password.
 * Offers searches the WWW-Authenticate field of the last answer for the PeerCred and Local
 * schemes, and Certificate reads the Local scheme's certificate from the scheduler's state folder.
 * A service elsewhere gets nothing, and PeerCred is tried before Local, on a socket only.
 */
#include "platform/print/OwnCredentials.h"

#include <cups/cups.h>
#include <pwd.h>
#include <strings.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string_view>
#include <vector>

namespace print::detail
{

namespace
{

// Whether the service's demand (its WWW-Authenticate field, schemes with their parameters, separated
// by commas) offers `scheme`; `parameters` gets what follows its name.
bool Offers(const std::string &demand, std::string_view scheme, std::string *parameters = nullptr)
{
    std::size_t begin = 0;
    bool quoted = false;
    // The loop runs one step past the end so the last part, which no comma ends, is checked too;
    // commas inside quotes never split a part.
    for (std::size_t i = 0; i <= demand.size(); ++i) {
        if (i < demand.size() && (demand[i] == '"' || quoted)) {
            if (demand[i] == '"')
                quoted = !quoted;
            continue;
        }
        if (i < demand.size() && demand[i] != ',')
            continue;
        std::string_view part(demand.data() + begin, i - begin);
        begin = i + 1;
        while (!part.empty() && part.front() == ' ')
            part.remove_prefix(1);
        const std::size_t name = part.find_first_of(" =");
        // A name followed by '=' is a parameter of the scheme before it, not a scheme: in `Basic
        // realm="x", Local trc="y"` the part `Local trc="y"` matches Local, giving parameters
        // `trc="y"`.
        if (part.substr(0, name) != scheme || (name != std::string_view::npos && part[name] == '='))
            continue;
        if (parameters)
            *parameters = name == std::string_view::npos ? std::string() : std::string(part.substr(name + 1));
        return true;
    }
    return false;
}

// The scheduler's certificate for this process, or for root where the scheduler allows it (its
// parameter "trc") and this process may read it: what libcups's own local authentication sends.
std::string Certificate(const std::string &parameters)
{
    const char *folder = std::getenv("CUPS_STATEDIR");
    const std::string certs = std::string(folder && *folder ? folder : "/run/cups") + "/certs/";
    // The process's own certificate comes first; root's, file "0", is tried only when the demand
    // names trc.
    for (const std::string &name : {std::to_string(::getpid()), std::string("0")}) {
        if (name == "0" && parameters.find("trc=") == std::string::npos)
            break;
        std::ifstream file(certs + name);
        std::string certificate;
        // Only the file's first line counts, cut to at most 32 characters.
        if (std::getline(file, certificate) && !certificate.empty())
            return certificate.substr(0, 32);
    }
    return {};
}

} // namespace

std::string OwnCredentials(const ServiceAddress &service, http_t *http)
{
    const std::string demand = httpGetField(http, HTTP_FIELD_WWW_AUTHENTICATE);
    const bool onSocket = service.server[0] == '/';
    const http_addr_t *address = httpGetAddress(http);
    // Only a service on this machine is answered: a socket path, a loopback address or the name
    // localhost.
    if (!onSocket && !(address && httpAddrLocalhost(address)) &&
        strcasecmp(service.server.c_str(), "localhost") != 0)
        return {};
    if (onSocket && Offers(demand, "PeerCred")) {
        const char *user = cupsUser();
        passwd entry{}, *found = nullptr;
        std::vector<char> buffer(16384);
        // The user is named only where that account is this process's real uid, as the scheduler
        // reads the uid from the socket.
        if (::getpwnam_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
            found->pw_uid == ::getuid())
            return std::string("PeerCred ") + user;
    }
    std::string parameters;
    if (Offers(demand, "Local", &parameters))
        if (const std::string certificate = Certificate(parameters); !certificate.empty())
            return "Local " + certificate;
    return {};
}

} // namespace print::detail
