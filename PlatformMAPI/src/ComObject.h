#pragma once
// The reference counting and interface answers every object of the
// library shares. An object starts with no reference: whoever hands it
// out adds the first.

#include <Platform/ComInterfaces.h>

#include <atomic>
#include <cstdint>
#include <initializer_list>

namespace Platform::MailModel {

template <class Interface>
class ComObject : public Interface {
public:
    HRESULT QueryInterface(REFIID iid, void** object) override
    {
        if (object == nullptr)
            return E_POINTER;
        *object = nullptr;
        if (iid == IID_IUnknown || Answers(iid)) {
            *object = static_cast<Interface*>(this);
            this->AddRef();
            return S_OK;
        }
        return E_NOINTERFACE;
    }
    std::uint32_t AddRef() override { return ++m_References; }
    std::uint32_t Release() override
    {
        const std::uint32_t count = --m_References;
        if (count == 0)
            delete this;
        return count;
    }

    // Hands the object out through an out pointer, with one reference.
    template <class Out>
    HRESULT HandOut(Out** out)
    {
        this->AddRef();
        *out = this;
        return S_OK;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;
    // The interfaces the object offers besides IUnknown.
    virtual bool Answers(REFIID iid) const = 0;

    static bool AnyOf(REFIID iid, std::initializer_list<IID> offered)
    {
        for (const IID& each : offered)
            if (each == iid)
                return true;
        return false;
    }

private:
    std::atomic<std::uint32_t> m_References{0};
};

} // namespace Platform::MailModel
