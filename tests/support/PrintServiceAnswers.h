// The words a print service of a test's own (PrintServiceStandIn.h) answers with: an HTTP answer
// with a status of its own, a body of the test's or a demand for a password, an IPP answer with a
// status of its own, and the start of an encryption.
#pragma once

#include <cups/ipp.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace serviceanswers
{

// Clients read the number; the words are for a person reading a trace.
inline const char *Reason(int status)
{
    switch (status) {
    case 101:
        return "Switching Protocols";
    case 200:
        return "OK";
    case 204:
        return "No Content";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 426:
        return "Upgrade Required";
    case 500:
        return "Internal Server Error";
    case 503:
        return "Service Unavailable";
    }
    return "Status";
}

// `status`, with `length` bytes of `type` to follow; a 401 asks for a password as `authenticate`
// offers (Basic where it is empty).
inline std::string HttpAnswer(int status, bool closes, const std::string &type = {}, std::size_t length = 0,
                              const std::string &authenticate = {})
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + Reason(status) + "\r\n";
    if (status == 401)
        head += "WWW-Authenticate: " + (authenticate.empty() ? "Basic realm=\"stand-in\"" : authenticate) +
                "\r\n";
    if (!type.empty())
        head += "Content-Type: " + type + "\r\n";
    head += "Content-Length: " + std::to_string(length) + "\r\n";
    if (closes)
        head += "Connection: close\r\n";
    return head + "\r\n";
}

// IPP 2.0 with the status-code, the question's own request-id, and the two operation attributes
// every IPP answer begins with.
inline std::string IppAnswer(int status, std::string requestId, bool closes)
{
    const auto add16 = [](std::string &to, std::size_t value) {
        to += char(value >> 8);
        to += char(value);
    };
    std::string ipp{2, 0};
    add16(ipp, std::size_t(status));
    requestId.resize(4);
    ipp += requestId;
    ipp += char(IPP_TAG_OPERATION);
    const struct {
        ipp_tag_t tag;
        std::string_view name, value;
    } attributes[] = {{IPP_TAG_CHARSET, "attributes-charset", "utf-8"},
                      {IPP_TAG_LANGUAGE, "attributes-natural-language", "en"}};
    for (const auto &a : attributes) {
        ipp += char(a.tag);
        add16(ipp, a.name.size());
        ipp += a.name;
        add16(ipp, a.value.size());
        ipp += a.value;
    }
    ipp += char(IPP_TAG_END);
    return HttpAnswer(200, closes, "application/ipp", ipp.size()) + ipp;
}

// As a scheduler answers an upgrade: TLS from the blank line on.
inline std::string SwitchingToTls()
{
    return "HTTP/1.1 101 Switching Protocols\r\nConnection: Upgrade\r\nUpgrade: TLS/1.2,HTTP/1.1\r\n"
           "Content-Length: 0\r\n\r\n";
}

// The head of a TLS handshake record (type 22, TLS 1.2) of the largest length, 16 KB: a client reads
// such a record whole before it looks into it.
inline std::string HandshakeRecordHead()
{
    return std::string("\x16\x03\x03\x40\x00", 5);
}
inline constexpr std::size_t kHandshakeRecordLength = 0x4000;

} // namespace serviceanswers
