#pragma once
// The identifier of an interface or class type, known at compile time.
//
// The system's own interfaces and co-classes declare it as a static member
//     static constexpr Platform::GUID uuid = {...};
// and the platform's interfaces are given here.

#include <Platform/ComConnectionPoints.h>
#include <Platform/ComErrorInfo.h>
#include <Platform/ComInterfaces.h>
#include <Platform/ComObjectSite.h>
#include <Platform/ComStream.h>

namespace VorskCOM {

template <class T>
constexpr const Platform::GUID& UuidOf()
{
    return T::uuid;
}

template <>
constexpr const Platform::GUID& UuidOf<Platform::IUnknown>() { return Platform::IID_IUnknown; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IDispatch>() { return Platform::IID_IDispatch; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::ISupportErrorInfo>() { return Platform::IID_ISupportErrorInfo; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IErrorInfo>() { return Platform::IID_IErrorInfo; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::ICreateErrorInfo>() { return Platform::IID_ICreateErrorInfo; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IClassFactory>() { return Platform::IID_IClassFactory; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IEnumVARIANT>() { return Platform::IID_IEnumVARIANT; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IConnectionPointContainer>()
{
    return Platform::IID_IConnectionPointContainer;
}
template <>
constexpr const Platform::GUID& UuidOf<Platform::IConnectionPoint>() { return Platform::IID_IConnectionPoint; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::ISequentialStream>() { return Platform::IID_ISequentialStream; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IStream>() { return Platform::IID_IStream; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IResponse>() { return Platform::IID_IResponse; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IServiceProvider>() { return Platform::IID_IServiceProvider; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IObjectWithSite>() { return Platform::IID_IObjectWithSite; }
template <>
constexpr const Platform::GUID& UuidOf<Platform::IObjectSafety>() { return Platform::IID_IObjectSafety; }

} // namespace VorskCOM
