#pragma once
// The interfaces and ids of the test server, shared by the server module
// and the tests that drive it.

#include <Platform/ComInterfaces.h>

#include <cstdint>

namespace TestServer {

// {6A3E1F10-2B7C-4D51-9E0A-5C1B7D2E3F01}
inline constexpr Platform::CLSID CLSID_TestThing = {0x6A3E1F10, 0x2B7C, 0x4D51,
                                                    {0x9E, 0x0A, 0x5C, 0x1B, 0x7D, 0x2E, 0x3F, 0x01}};

struct ITestThing : Platform::IDispatch {
    // {6A3E1F10-2B7C-4D51-9E0A-5C1B7D2E3F02}
    static constexpr Platform::IID uuid = {0x6A3E1F10, 0x2B7C, 0x4D51, {0x9E, 0x0A, 0x5C, 0x1B, 0x7D, 0x2E, 0x3F, 0x02}};
    virtual Platform::HRESULT Add(std::int32_t a, std::int32_t b, std::int32_t* sum) = 0;
    virtual Platform::HRESULT get_Name(Platform::BSTR* name) = 0;
    virtual Platform::HRESULT put_Name(Platform::BSTR name) = 0;
    // Fails with E_ACCESSDENIED, publishing `text` as the error's description.
    virtual Platform::HRESULT Fail(Platform::BSTR text) = 0;
    // Fires OnValue(value) to every connected sink; `called` gets how many took it.
    virtual Platform::HRESULT Fire(std::int32_t value, std::int32_t* called) = 0;
    virtual Platform::HRESULT get_Flag(std::int16_t* flag) = 0;

protected:
    ~ITestThing() = default;
};

// Events: method 1 OnValue(long).
struct ITestThingEvents : Platform::IDispatch {
    // {6A3E1F10-2B7C-4D51-9E0A-5C1B7D2E3F03}
    static constexpr Platform::IID uuid = {0x6A3E1F10, 0x2B7C, 0x4D51, {0x9E, 0x0A, 0x5C, 0x1B, 0x7D, 0x2E, 0x3F, 0x03}};

protected:
    ~ITestThingEvents() = default;
};

inline constexpr Platform::DISPID DISPID_ON_VALUE = 1;

} // namespace TestServer
