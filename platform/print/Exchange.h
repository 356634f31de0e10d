// One request of a question and its answer, on the question's connection (ServiceCall.h), written and
// read by this layer through libcups's connection calls that never connect, ask again or sleep on
// their own (post, get, write, update, read): an IPP request with the document that may follow it, or
// a GET, and the answer's status, fields and body. The request goes, and the answer comes, in pieces
// of 64 KB at most, each one read or write of the socket, and each moves the question's deadline on
// (Deadlines.h); the IPP messages are made and read in memory. An answer is asked for and taken with
// no content coding, so the bytes counted for the deadline and for its bound are those off the
// socket.
#pragma once

#include "platform/print/ServiceCall.h"

#include <cups/http.h>
#include <cups/ipp.h>
#include <sys/types.h>

#include <cstddef>
#include <functional>
#include <string>

namespace print::detail
{

// No answer is taken past this size (the largest PPDs are a few megabytes, IPP answers far less):
// one larger is refused, and nothing of it kept.
inline constexpr std::size_t kLargestAnswer = std::size_t(64) << 20;

// What became of a request: the answer's status (HTTP_STATUS_ERROR where none came), whether all of
// the request went, and where the document could not be read to its end, the error that stopped it
// (the request was then cut off there, and no answer awaited).
struct Exchange {
    http_status_t status = HTTP_STATUS_ERROR;
    bool sentAll = false;
    int documentUnread = 0;
};

// How an answer's body came.
enum class Body {
    whole,
    taken,    // the taker stopped it
    cut,      // the connection failed or closed before its end
    broken,   // its chunks are not HTTP's
    tooLarge, // past kLargestAnswer, or said to be
    coded,    // in a content coding that was not asked for
};

// The request (a POST of `request` followed by the `size` bytes of the file `document` from its start
// where one is given, or a GET of `resource`), carrying the question's credentials, and the answer's
// status line and fields. A service may answer before it has read the whole request (a refusal):
// its answer is read even where the rest could not be sent.
Exchange Ask(Question &question, bool post, const std::string &resource, const std::string &request,
             int document, off_t size);

// The body of the answer whose status came, handed to `take` a piece at a time (false from it stops
// the reading): how it came. Only Body::whole says that the pieces were all of it.
Body ReadBody(Question &question, const std::function<bool(const char *, std::size_t)> &take);

// The IPP request `request` (deleted here) as the bytes it is sent as.
std::string Serialized(ipp_t *request);
// The IPP answer in `bytes`; null where they hold no whole one.
ipp_t *Parsed(const std::string &bytes);

// The IPP status an answer of an HTTP error stands for, as libcups gives it.
ipp_status_t StatusOfHttp(http_status_t status);

} // namespace print::detail
