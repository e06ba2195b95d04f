#pragma once
// Late-bound calls to automation objects.
//
// The caller pushes arguments in their natural order, calls a method or
// property by name or dispatch identifier, and reads the result as a
// Vorsk::Variant. The list keeps its arguments at the end of its slots in
// reverse order of pushing, the order IDispatch::Invoke takes: the first
// pushed is the method's first parameter. The list is empty after every
// call, successful or not. A failing call throws DispatchDriver::Exception:
// its text is the code's text, and for DISP_E_EXCEPTION also " - ", the
// object's source and " - ", its description.
//
// A driver belongs to one thread.

#include <VorskCOMHelper/VorskCOMHelperExport.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskVariant.h>

#include <Platform/ComInterfaces.h>

#include <cstdint>
#include <string>

namespace VorskCOM {

class VORSKCOMHELPER_EXPORT DispatchDriver {
public:
    // Copies and throws carry the text only (as a Vorsk::BaseException).
    class Exception : public Vorsk::Exception {
    public:
        explicit Exception(Platform::HRESULT code);
        // The strings of `info` are only read.
        Exception(Platform::HRESULT code, const Platform::EXCEPINFO& info);
        Exception(const Exception& other);
        Exception& operator=(const Exception& other);

        Platform::HRESULT Error() const noexcept { return m_Code; }

    private:
        Platform::HRESULT m_Code;
    };

    class Arguments {
    public:
        explicit Arguments(std::uint32_t capacity);
        ~Arguments();

        Arguments(const Arguments&) = delete;
        Arguments& operator=(const Arguments&) = delete;

        std::uint32_t Count() const noexcept { return m_Count; }
        std::uint32_t Capacity() const noexcept { return m_Capacity; }
        // The argument array for IDispatch::Invoke (null when empty).
        Platform::VARIANT* First() const noexcept { return m_First; }
        // Slot i of the list: 0 is the argument pushed last.
        Platform::VARIANT& operator[](std::uint32_t index) const noexcept { return m_Slots[m_FirstIndex + index]; }

        // Takes over `value`'s resources: the caller does not clear it.
        void PushByVal(const Platform::VARIANT& value);
        // Refers to the caller's value (VT_BYREF|VT_VARIANT), which must
        // stay alive until the call; the callee may write into it.
        void PushByRef(Platform::VARIANT& value);
        void Clear() noexcept;
        // A by-reference slot is only emptied; any other is cleared.
        static void ClearArg(Platform::VARIANT& slot) noexcept;

    private:
        Platform::VARIANT& NextSlot();
        // Grows by 16 slots, keeping the arguments at the end.
        void IncreaseCapacity();

        Platform::VARIANT* m_Slots = nullptr;
        std::uint32_t m_Count = 0;
        std::uint32_t m_Capacity;
        Platform::VARIANT* m_First = nullptr;
        std::uint32_t m_FirstIndex;
    };

    static constexpr std::uint32_t INITIAL_CAPACITY = 16;

    DispatchDriver();
    explicit DispatchDriver(const Vorsk::SmartPtr<Platform::IDispatch>& dispatch);
    // Takes the other's interface only: the list and the result start empty.
    DispatchDriver(const DispatchDriver& other);
    // Replace the interface only.
    DispatchDriver& operator=(const DispatchDriver& other);
    DispatchDriver& operator=(const Vorsk::SmartPtr<Platform::IDispatch>& dispatch);

    Platform::IDispatch* operator->() const noexcept { return m_Dispatch.Get(); }
    const Vorsk::SmartPtr<Platform::IDispatch>& DispatchInterface() const noexcept { return m_Dispatch; }
    bool operator!=(const Vorsk::SmartPtr<Platform::IDispatch>& other) const noexcept
    {
        return m_Dispatch.Get() != other.Get();
    }
    // The result of the last successful call.
    const Vorsk::Variant& RetVal() const noexcept { return m_Result; }
    const Arguments& Args() const noexcept { return m_Arguments; }

    void PushByRef(Platform::VARIANT& value) { m_Arguments.PushByRef(value); }
    void PushByVal(const Platform::VARIANT& value) { m_Arguments.PushByVal(value); }
    void PushByVal(const Vorsk::Variant& value);

    // Throw Exception with the object's code for an unknown name.
    void GetIdOfName(const std::u16string& name, Platform::DISPID& id);
    void GetIdsOfNames(const std::u16string* names, Platform::DISPID* ids, std::uint32_t count);

    void Invoke(Platform::DISPID id);
    void GetProperty(Platform::DISPID id);
    // The last pushed argument is the value (after any index arguments).
    void PutProperty(Platform::DISPID id);
    void Invoke(const std::u16string& name);
    void GetProperty(const std::u16string& name);
    void PutProperty(const std::u16string& name);

private:
    void Call(Platform::DISPID id, std::uint16_t flags);

    Vorsk::SmartPtr<Platform::IDispatch> m_Dispatch;
    Arguments m_Arguments;
    Vorsk::Variant m_Result;
};

} // namespace VorskCOM
