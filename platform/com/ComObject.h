// Pieces every COM server of this system is made of: the module's lock count, a reference
// count that holds the module while an object lives, and a class factory.
#pragma once

#include "platform/com/ComTypes.h"

#include <atomic>

// The lock count of one library: live objects, class factories handed out and LockServer
// calls. The library may be unloaded only at 0.
class ComModule
{
  public:
    void Lock() { ++locks_; }
    void Unlock() { --locks_; }
    long LockCount() const { return locks_; }
    HRESULT CanUnloadNow() const { return locks_ == 0 ? S_OK : S_FALSE; }

  private:
    std::atomic<long> locks_{0};
};

// Reference count of an object; the object holds its module while it lives.
class ObjectRefCount
{
  public:
    explicit ObjectRefCount(ComModule &module) : module_(module) { module_.Lock(); }
    ~ObjectRefCount() { module_.Unlock(); }
    ObjectRefCount(const ObjectRefCount &) = delete;
    ObjectRefCount &operator=(const ObjectRefCount &) = delete;
    ULONG Add() { return ++refs_; }
    ULONG Drop() { return --refs_; }
    ULONG Count() const { return refs_; }

  private:
    ComModule &module_;
    std::atomic<ULONG> refs_{1};
};

// Makes a new object answering `iid`. No class of this system can be aggregated: the factory
// refuses an outer object with CLASS_E_NOAGGREGATION.
using CreateObjectFunction = HRESULT (*)(REFIID iid, void **object);

// A class factory that lives as long as its module (one static instance per class); each
// reference handed out counts on the module's lock count.
class ClassFactory final : public IClassFactory
{
  public:
    ClassFactory(ComModule &module, CreateObjectFunction create) : module_(module), create_(create) {}

    HRESULT QueryInterface(REFIID iid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateInstance(IUnknown *outer, REFIID iid, void **object) override;
    HRESULT LockServer(BOOL lock) override;

  private:
    ComModule &module_;
    CreateObjectFunction create_;
};
