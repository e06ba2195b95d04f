#include <VorskCOMHelper/VorskCOMApartment.h>

namespace VorskCOM {

namespace {

struct ThreadApartment {
    Apartment model = Apartment::NONE;
    std::uint32_t count = 0;
};

thread_local ThreadApartment t_Apartment;

} // namespace

Platform::HRESULT CoInitializeEx(void*, std::uint32_t flags) noexcept
{
    const Apartment model =
        (flags & COINIT_APARTMENTTHREADED) != 0 ? Apartment::SINGLE_THREADED : Apartment::MULTITHREADED;
    ThreadApartment& apartment = t_Apartment;
    if (apartment.count == 0) {
        apartment.model = model;
        apartment.count = 1;
        return Platform::S_OK;
    }
    if (apartment.model != model)
        return Platform::RPC_E_CHANGED_MODE;
    ++apartment.count;
    return Platform::S_FALSE;
}

Platform::HRESULT CoInitialize(void* reserved) noexcept
{
    return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED);
}

void CoUninitialize() noexcept
{
    ThreadApartment& apartment = t_Apartment;
    if (apartment.count == 0)
        return;
    if (--apartment.count == 0)
        apartment.model = Apartment::NONE;
}

Apartment CurrentApartment() noexcept
{
    return t_Apartment.model;
}

std::uint32_t ApartmentEntryCount() noexcept
{
    return t_Apartment.count;
}

} // namespace VorskCOM
