// A host's object on the heap whose references count: made with one, answering IUnknown and
// `Interface` (identified by `kIid`), deleted by its last Release, which sets `gone`. The host
// hands its reference over, so the control's (or the page's) is the only one: a member that let
// go of the object while the object's own call ran would leave it running in freed memory.
#pragma once

#include "platform/com/ComTypes.h"

template <class Interface, const IID &kIid> class HeldHostObject : public Interface
{
  public:
    explicit HeldHostObject(bool &gone) : gone_(gone) {}
    virtual ~HeldHostObject() = default;
    HeldHostObject(const HeldHostObject &) = delete;
    HeldHostObject &operator=(const HeldHostObject &) = delete;

    HRESULT QueryInterface(REFIID iid, void **o) override
    {
        *o = iid == IID_IUnknown || iid == kIid ? this : nullptr;
        if (!*o)
            return E_NOINTERFACE;
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return ++refs_; }
    ULONG Release() override
    {
        const ULONG left = --refs_;
        if (left == 0) {
            gone_ = true;
            delete this;
        }
        return left;
    }

  private:
    bool &gone_;
    ULONG refs_ = 1;
};
