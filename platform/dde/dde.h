// Dynamic data exchange inside one process: what the spreadsheet bridge needs of DDEML and no
// more. Instances register service names; a client connects to a service and topic, pokes data
// objects to an item and requests data objects back; the server answers in its callback. Every
// party lives in this process: a service is found only in this process's own table, so nothing
// outside the process can connect, and a conversation reaches exactly the instance that
// registered the name it connected to.
//
// Handles are numbers that are never reused; a freed or unknown handle reaches nothing. The table
// lives in the library that links this layer (the report engine), once per process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace dde
{

using Instance = std::uint32_t;
using StringHandle = std::uintptr_t;
using Conversation = std::uintptr_t;
using DataHandle = std::uintptr_t;

enum Transaction : unsigned {
    XTYP_CONNECT = 1,
    XTYP_CONNECT_CONFIRM = 2,
    XTYP_POKE = 3,
    XTYP_REQUEST = 4,
    XTYP_DISCONNECT = 5,
};

inline constexpr std::uintptr_t DDE_FACK = 0x8000;

// The server's answer to one transaction: XTYP_CONNECT nonzero to accept, XTYP_POKE DDE_FACK
// when taken, XTYP_REQUEST a data handle (0: none), 0 for the others.
using Callback = std::function<std::uintptr_t(Transaction type, unsigned format, Conversation conversation,
                                              StringHandle topic, StringHandle item, DataHandle data)>;

// 0 when no instance could be made.
Instance Initialize(Callback callback);
// Ends the instance: its names are unregistered, its conversations and data objects go.
void Uninitialize(Instance instance);

StringHandle CreateStringHandle(Instance instance, const std::string &text);
void FreeStringHandle(Instance instance, StringHandle handle);
// The handle's text; empty for an unknown handle.
std::string QueryString(StringHandle handle);

// The same number for the same name (ignoring ASCII case) for the whole process.
unsigned RegisterClipboardFormat(const std::string &name);

// Registers (or unregisters) the instance as the server of a service; false when another
// instance already serves that name, or the handle is unknown.
bool NameService(Instance instance, StringHandle service, bool registerName);

// Connects to the instance serving `service` when it accepts `topic`; 0 otherwise.
Conversation Connect(Instance client, StringHandle service, StringHandle topic);
void Disconnect(Conversation conversation);

// A data object of the bytes, for `item` in `format`, owned by `instance` until it is handed over
// (a reply) or freed.
DataHandle CreateDataHandle(Instance instance, const std::uint8_t *bytes, std::size_t size, StringHandle item,
                            unsigned format);
// The object's bytes; empty for an unknown handle.
std::vector<std::uint8_t> GetData(DataHandle handle);
void FreeDataHandle(DataHandle handle);

// XTYP_POKE: the bytes go to the server as a data object; answers the server's flag (DDE_FACK).
// XTYP_REQUEST: answers the server's data handle, now the caller's to free (0: none). The
// server answers at once, inside this call; `timeoutMs` is kept for callers' symmetry.
std::uintptr_t ClientTransaction(const std::uint8_t *bytes, std::size_t size, Conversation conversation,
                                 StringHandle item, unsigned format, Transaction type, unsigned timeoutMs);

} // namespace dde
