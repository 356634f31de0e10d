// Connection points for a server's events and property notifications, and a sink through
// which a C++ host receives a dispinterface's events as calls of a function.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"

#include <functional>
#include <vector>

// One connection point. Its references count on the container that owns it, as the container
// keeps the point for its whole life. A container may make its points of a class derived from
// this one, to put its own layer over the members (the report control holds itself while a
// member runs the host's sink).
class ConnectionPoint : public IConnectionPoint
{
  public:
    ConnectionPoint(IConnectionPointContainer &owner, REFIID iid) : owner_(owner), iid_(iid) {}
    virtual ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint &) = delete;
    ConnectionPoint &operator=(const ConnectionPoint &) = delete;

    HRESULT QueryInterface(REFIID iid, void **object) override;
    ULONG AddRef() override { return owner_.AddRef(); }
    ULONG Release() override { return owner_.Release(); }
    HRESULT GetConnectionInterface(IID *iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer **container) override;
    HRESULT Advise(IUnknown *sink, DWORD *cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections **connections) override;

    const IID &Iid() const { return iid_; }
    // Calls `call(IUnknown *sink)` on each sink connected as it begins, in the order they
    // connected. A sink's code may disconnect it or another sink, or connect one: each sink is
    // held for its call and let go however the calls end (a sink may end the thread), and one
    // disconnected before its turn is not called.
    template <class Call> void ForEachSink(Call call) const
    {
        for (const Held &held : Snapshot())
            if (Connected(held.cookie))
                call(held.sink.Get());
    }
    // Calls IDispatch::Invoke(id, DISPATCH_METHOD) on every sink with the arguments in the
    // caller's order (they are reversed here); by-reference arguments carry the sinks' changes
    // back. The sinks' results are ignored.
    void FireEvent(DISPID id, std::vector<VARIANT> args);

  private:
    struct Connection {
        DWORD cookie;
        IUnknown *sink;
    };
    struct Held {
        DWORD cookie;
        ComPtr<IUnknown> sink;
    };
    std::vector<Held> Snapshot() const;
    bool Connected(DWORD cookie) const;
    IConnectionPointContainer &owner_;
    IID iid_;
    std::vector<Connection> connections_;
    DWORD nextCookie_ = 1;
};

// Finds the point of an interface among a container's points (for FindConnectionPoint).
HRESULT FindPointIn(const std::vector<ConnectionPoint *> &points, REFIID iid, IConnectionPoint **point);

// A sink for a dispinterface's events that calls `handler` with the event's identifier and
// arguments in declaration order (by-reference arguments may be written through).
class EventSink final : public IDispatch
{
  public:
    using Handler = std::function<void(DISPID id, std::vector<VARIANT *> &args)>;
    // Made with one reference held by the caller.
    static EventSink *Create(REFIID events, Handler handler);

    HRESULT QueryInterface(REFIID iid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT *count) override;
    HRESULT GetTypeInfo(UINT, LCID, void **) override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR *, UINT, LCID, DISPID *) override;
    HRESULT Invoke(DISPID id, REFIID iid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                   EXCEPINFO *excep, UINT *argErr) override;

  private:
    EventSink(REFIID events, Handler handler) : events_(events), handler_(std::move(handler)) {}
    IID events_;
    Handler handler_;
    ULONG refs_ = 1;
};
