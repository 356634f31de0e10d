#include "platform/print/Exchange.h"

#include <cups/cups.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace print::detail
{

namespace
{

// The pieces an answer is read in and a request is written in: one read or write of the socket each.
constexpr std::size_t kPiece = 64 * 1024;

// `size` bytes of `data` written, a piece at a time, each moving the question on.
bool WriteAll(Question &question, const char *data, std::size_t size)
{
    while (size > 0) {
        const std::size_t piece = std::min(size, kPiece);
        if (httpWrite2(question.Http(), data, piece) != ssize_t(piece))
            return false;
        question.Deadline().Moved(piece);
        data += piece;
        size -= piece;
    }
    return true;
}

// The document's `size` bytes written: 0 where they all went, -1 where the connection took no more,
// or the error that kept them from being read (EIO for a file cut shorter than its size meanwhile).
int WriteDocument(Question &question, int document, off_t size)
{
    std::vector<char> buffer(kPiece);
    for (off_t at = 0; at < size;) {
        const ssize_t n = ::pread(document, buffer.data(),
                                  std::size_t(std::min<off_t>(off_t(buffer.size()), size - at)), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n < 0 ? errno : EIO;
        if (!WriteAll(question, buffer.data(), std::size_t(n)))
            return -1;
        at += n;
    }
    return 0;
}

ssize_t WriteToString(void *to, ipp_uchar_t *bytes, size_t size)
{
    static_cast<std::string *>(to)->append(reinterpret_cast<const char *>(bytes), size);
    return ssize_t(size);
}

struct Reading {
    const std::string &bytes;
    std::size_t at = 0;
};

ssize_t ReadFromString(void *from, ipp_uchar_t *bytes, size_t size)
{
    auto &reading = *static_cast<Reading *>(from);
    const std::size_t n = std::min(size, reading.bytes.size() - reading.at);
    std::memcpy(bytes, reading.bytes.data() + reading.at, n);
    reading.at += n;
    return ssize_t(n);
}

// libcups began decoding a coded answer as its fields came, and lets go of its decoder only as it
// reads the body to its end or flushes it. The connection's socket is swapped for one at its end (a
// pair's side whose other side is closed), so the flush reads no more than libcups holds already,
// and closes that; the connection is of no more use.
void DropDecoder(http_t *http)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        return;
    ::close(ends[1]);
    const int fd = httpGetFd(http);
    if (fd >= 0 && ::dup3(ends[0], fd, O_CLOEXEC) == fd)
        httpFlush(http);
    ::close(ends[0]);
}

} // namespace

Exchange Ask(Question &question, bool post, const std::string &resource, const std::string &request,
             int document, off_t size)
{
    http_t *http = question.Http();
    // The fields still hold the last answer's.
    httpClearFields(http);
    if (const std::string &credentials = question.Credentials(); !credentials.empty()) {
        const std::size_t space = credentials.find(' ');
        httpSetAuthString(http, credentials.substr(0, space).c_str(), credentials.substr(space + 1).c_str());
        httpSetField(http, HTTP_FIELD_AUTHORIZATION, httpGetAuthString(http));
    }
    httpSetField(http, HTTP_FIELD_ACCEPT_ENCODING, "identity");
    Exchange exchange;
    if (post) {
        httpSetField(http, HTTP_FIELD_CONTENT_TYPE, "application/ipp");
        httpSetLength(http, request.size() + std::size_t(document >= 0 ? size : 0));
        if (httpPost(http, resource.c_str()) != 0)
            return exchange;
        const bool requestSent = WriteAll(question, request.data(), request.size());
        const int documentSent = requestSent && document >= 0 ? WriteDocument(question, document, size) : 0;
        // The service would wait for the rest of a document this side cannot read, and answer nothing.
        if (documentSent > 0) {
            exchange.documentUnread = documentSent;
            return exchange;
        }
        exchange.sentAll = requestSent && documentSent == 0 && httpFlushWrite(http) >= 0;
    } else {
        if (httpGet(http, resource.c_str()) != 0)
            return exchange;
        exchange.sentAll = true;
    }
    http_status_t status;
    do
        status = httpUpdate(http);
    while (status == HTTP_STATUS_CONTINUE && httpGetState(http) != HTTP_STATE_WAITING &&
           !question.Deadline().Overdue());
    exchange.status = status;
    return exchange;
}

Body ReadBody(Question &question, const std::function<bool(const char *, std::size_t)> &take)
{
    http_t *http = question.Http();
    const char *coding = httpGetField(http, HTTP_FIELD_CONTENT_ENCODING);
    if (*coding && strcasecmp(coding, "identity") != 0) {
        DropDecoder(http);
        return Body::coded;
    }
    const bool chunked = strcasecmp(httpGetField(http, HTTP_FIELD_TRANSFER_ENCODING), "chunked") == 0;
    if (const char *length = httpGetField(http, HTTP_FIELD_CONTENT_LENGTH);
        !chunked && *length && std::strtoull(length, nullptr, 10) > kLargestAnswer)
        return Body::tooLarge;
    // A connection kept from an earlier question may still carry an error libcups noted then.
    const int errorBefore = httpError(http);
    std::vector<char> buffer(kPiece);
    std::size_t total = 0;
    for (;;) {
        const ssize_t n = httpRead2(http, buffer.data(), buffer.size());
        if (n <= 0)
            break;
        total += std::size_t(n);
        if (total > kLargestAnswer)
            return Body::tooLarge;
        question.Deadline().Moved(std::size_t(n));
        if (!take(buffer.data(), std::size_t(n)))
            return Body::taken;
    }
    if (!chunked)
        return httpGetState(http) == HTTP_STATE_WAITING || httpGetRemaining(http) == 0 ? Body::whole
                                                                                       : Body::cut;
    // libcups ends a chunked body at a connection that closes, and takes a chunk-size line it cannot
    // read for the last chunk: the first fails the connection, the second leaves the rest of the body
    // unread behind the end it found.
    if (httpGetState(http) != HTTP_STATE_WAITING || httpError(http) != errorBefore)
        return Body::cut;
    return httpGetReady(http) == 0 ? Body::whole : Body::broken;
}

std::string Serialized(ipp_t *request)
{
    std::string bytes;
    ippSetState(request, IPP_STATE_IDLE);
    ippWriteIO(&bytes, &WriteToString, 1, nullptr, request);
    ippDelete(request);
    return bytes;
}

ipp_t *Parsed(const std::string &bytes)
{
    ipp_t *answer = ippNew();
    Reading reading{bytes};
    if (ippReadIO(&reading, &ReadFromString, 1, nullptr, answer) != IPP_STATE_DATA) {
        ippDelete(answer);
        return nullptr;
    }
    return answer;
}

ipp_status_t StatusOfHttp(http_status_t status)
{
    switch (status) {
    case HTTP_STATUS_NOT_FOUND:
        return IPP_STATUS_ERROR_NOT_FOUND;
    case HTTP_STATUS_UNAUTHORIZED:
        return IPP_STATUS_ERROR_NOT_AUTHENTICATED;
    case HTTP_STATUS_FORBIDDEN:
        return IPP_STATUS_ERROR_FORBIDDEN;
    case HTTP_STATUS_BAD_REQUEST:
        return IPP_STATUS_ERROR_BAD_REQUEST;
    case HTTP_STATUS_REQUEST_TOO_LARGE:
        return IPP_STATUS_ERROR_REQUEST_VALUE;
    case HTTP_STATUS_NOT_IMPLEMENTED:
        return IPP_STATUS_ERROR_OPERATION_NOT_SUPPORTED;
    case HTTP_STATUS_NOT_SUPPORTED:
        return IPP_STATUS_ERROR_VERSION_NOT_SUPPORTED;
    case HTTP_STATUS_UPGRADE_REQUIRED:
        return IPP_STATUS_ERROR_CUPS_UPGRADE_REQUIRED;
    default:
        return IPP_STATUS_ERROR_INTERNAL;
    }
}

} // namespace print::detail
