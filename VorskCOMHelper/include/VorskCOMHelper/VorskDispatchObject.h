#pragma once
// Dual-interface classes: the interface's methods called directly, or by
// name through IDispatch, answered from the class's static member table.
//
// A class T derives from DispatchObject<T, CoClass, IThing> and provides
//     static const DispatchTable& Table();
// listing IThing's members (see VorskDispatchTable.h). It answers IThing,
// IDispatch and ISupportErrorInfo (for IThing). FTMDispatchObject is the
// same: with no marshalling, the free-threaded marshaler has nothing to do.
// `Major` and `Minor` name the type library version of the design; no
// version selects anything here.

#include <VorskCOMHelper/VorskCOMObject.h>
#include <VorskCOMHelper/VorskDispatchTable.h>

#include <Platform/ComErrorInfo.h>

namespace VorskCOM {

template <class T, class Interface>
class DispatchImpl : public Interface, public Platform::ISupportErrorInfo {
public:
    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;

    Platform::HRESULT GetTypeInfoCount(std::uint32_t* count) override
    {
        if (count == nullptr)
            return Platform::E_POINTER;
        *count = 1;
        return Platform::S_OK;
    }
    Platform::HRESULT GetTypeInfo(std::uint32_t, Platform::LCID, Platform::ITypeInfo** typeInfo) override
    {
        return T::Table().GetTypeInfo(typeInfo);
    }
    Platform::HRESULT GetIDsOfNames(Platform::REFIID, Platform::OLECHAR** names, std::uint32_t count,
                                    Platform::LCID, Platform::DISPID* ids) override
    {
        return T::Table().GetIDsOfNames(names, count, ids);
    }
    Platform::HRESULT Invoke(Platform::DISPID id, Platform::REFIID, Platform::LCID, std::uint16_t flags,
                             Platform::DISPPARAMS* parameters, Platform::VARIANT* result,
                             Platform::EXCEPINFO* exception, std::uint32_t* argumentError) override
    {
        return T::Table().Invoke(static_cast<Interface*>(this), id, flags, parameters, result, exception,
                                 argumentError);
    }
    Platform::HRESULT InterfaceSupportsErrorInfo(Platform::REFIID iid) override
    {
        return iid == UuidOf<Interface>() ? Platform::S_OK : Platform::S_FALSE;
    }
};

template <class T, class CoClass, class Interface, unsigned Major = 1, unsigned Minor = 0>
class DispatchObject : public _BaseObject<T, CoClass, Interface>, public DispatchImpl<T, Interface> {
public:
    using InterfaceFaces = Faces<Interface, Platform::IDispatch, Platform::ISupportErrorInfo>;
};

template <class T, class CoClass, class Interface, unsigned Major = 1, unsigned Minor = 0>
class FTMDispatchObject : public DispatchObject<T, CoClass, Interface, Major, Minor> {};

} // namespace VorskCOM
