/*
 * Keeps the sinks of one event interface as cookie and pointer pairs, one sink reference each from
 * Advise until Unadvise or destruction, while the point's own reference counting goes to its
 * container. FireEvent reaches the sinks through ForEachSink, which walks a held copy of the list
 * and checks each cookie again before calling. EventSink is the receiving end, turning Invoke into
 * a call of a C++ function.
 */
#include "platform/com/ConnectionPoint.h"

#include <algorithm>
#include <utility>

// A sink's Release may call back into the point: the list is emptied before any is let go.
ConnectionPoint::~ConnectionPoint()
{
    for (const Connection &c : std::exchange(connections_, {}))
        c.sink->Release();
}

HRESULT ConnectionPoint::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint *>(this);
        // The point has no count of its own, so this AddRef holds the container.
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ConnectionPoint::GetConnectionInterface(IID *iid)
{
    if (!iid)
        return E_POINTER;
    *iid = iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer **container)
{
    if (!container)
        return E_POINTER;
    owner_.AddRef();
    *container = &owner_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown *sink, DWORD *cookie)
{
    if (!sink || !cookie)
        return E_POINTER;
    *cookie = 0;
    // The sink's reference is held until it is kept: its QueryInterface may connect other sinks,
    // and room for this one is made after it.
    ComPtr<IUnknown> typed;
    if (FAILED(sink->QueryInterface(iid_, typed.PutVoid())) || !typed)
        return CONNECT_E_CANNOTCONNECT;
    // Room is made before Detach so that if growing the vector throws, typed still owns the
    // reference and lets it go.
    connections_.reserve(connections_.size() + 1);
    connections_.push_back({nextCookie_, typed.Detach()});
    *cookie = nextCookie_++;
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie)
{
    auto it = std::find_if(connections_.begin(), connections_.end(),
                           [cookie](const Connection &c) { return c.cookie == cookie; });
    if (it == connections_.end())
        return CONNECT_E_NOCONNECTION;
    // The pointer is taken before erase invalidates the iterator, and the entry is gone before
    // Release runs any sink code.
    IUnknown *sink = it->sink;
    connections_.erase(it);
    sink->Release();
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections **connections)
{
    if (connections)
        *connections = nullptr;
    return E_NOTIMPL;
}

std::vector<ConnectionPoint::Held> ConnectionPoint::Snapshot() const
{
    std::vector<Held> held;
    held.reserve(connections_.size());
    // Copies are taken so that calls made during ForEachSink can change connections_ without
    // disturbing its walk.
    for (const Connection &c : connections_)
        held.push_back({c.cookie, ComPtr<IUnknown>(c.sink)});
    return held;
}

bool ConnectionPoint::Connected(DWORD cookie) const
{
    return std::any_of(connections_.begin(), connections_.end(),
                       [cookie](const Connection &c) { return c.cookie == cookie; });
}

void ConnectionPoint::FireEvent(DISPID id, std::vector<VARIANT> args)
{
    // DISPPARAMS lists arguments last one first; args is a copy, so the caller's order is
    // untouched.
    std::reverse(args.begin(), args.end());
    ForEachSink([&](IUnknown *sink) {
        ComPtr<IDispatch> dispatch;
        if (SUCCEEDED(sink->QueryInterface(IID_IDispatch, dispatch.PutVoid()))) {
            // Every sink gets the same variants, so a change one sink writes through a
            // by-reference argument is seen by the sinks after it.
            DISPPARAMS params{args.data(), nullptr, static_cast<UINT>(args.size()), 0};
            dispatch->Invoke(id, IID_NULL, 0x0400, DISPATCH_METHOD, &params, nullptr, nullptr, nullptr);
        }
    });
}

HRESULT FindPointIn(const std::vector<ConnectionPoint *> &points, REFIID iid, IConnectionPoint **point)
{
    if (!point)
        return E_POINTER;
    *point = nullptr;
    for (ConnectionPoint *p : points)
        if (p->Iid() == iid) {
            p->AddRef();
            *point = p;
            return S_OK;
        }
    return CONNECT_E_NOCONNECTION;
}

EventSink *EventSink::Create(REFIID events, Handler handler)
{
    return new EventSink(events, std::move(handler));
}

HRESULT EventSink::QueryInterface(REFIID iid, void **object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == events_) {
        *object = static_cast<IDispatch *>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG EventSink::AddRef()
{
    return ++refs_;
}

ULONG EventSink::Release()
{
    const ULONG left = --refs_;
    // At zero the sink deletes itself; the count returned was read before that.
    if (left == 0)
        delete this;
    return left;
}

HRESULT EventSink::GetTypeInfoCount(UINT *count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT EventSink::GetTypeInfo(UINT, LCID, void **info)
{
    if (info)
        *info = nullptr;
    return E_NOTIMPL;
}

HRESULT EventSink::GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *)
{
    return E_NOTIMPL;
}

HRESULT EventSink::Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *)
{
    std::vector<VARIANT *> args;
    if (params)
        for (UINT i = params->cArgs; i-- > 0;)
            args.push_back(&params->rgvarg[i]);
    if (handler_)
        handler_(id, args);
    return S_OK;
}
