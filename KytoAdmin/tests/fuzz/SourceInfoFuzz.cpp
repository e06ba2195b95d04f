// A source-information snapshot built from arbitrary bytes of an answer
// to code 15: the bytes are read by the crawlers' readers, which end in
// their end-of-data exception when the bytes run out, and a whole record
// becomes a snapshot whose every getter answers.

#include "COMSourceInfo.h"

#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>

namespace {

// Calls the snapshot's getters as a COM client would and gives back each interface, string and
// VARIANT it receives. Most result codes are ignored, because the run looks for crashes and
// escaping exceptions, not for particular values.
void Walk(KytoAdmin::COMSourceInfo& snapshot)
{
    std::int32_t number = 0;
    snapshot.get_Status(&number);
    KytoAdmin::IRefreshInfo* last = nullptr;
    if (snapshot.get_LastRefresh(&last) == Platform::S_OK && last != nullptr)
        last->Release();
    KytoAdmin::IRefreshInfos* runs = nullptr;
    if (snapshot.get_CurrentRefreshes(&runs) != Platform::S_OK || runs == nullptr)
        return;
    std::int32_t count = 0;
    runs->get_Count(&count);
    // COM collections count from 1, so the last valid index is the count itself; a count still 0
    // skips the loop.
    for (std::int32_t i = 1; i <= count; ++i) {
        Platform::VARIANT item;
        Platform::VariantInit(&item);
        if (runs->get_Item(i, &item) != Platform::S_OK)
            continue;
        // The VARIANT holds the reference and this pointer only borrows it: no Release here, and
        // no use after the VariantClear that ends the pass.
        auto* run = static_cast<KytoAdmin::IRefreshInfo*>(item.pdispVal);
        Platform::DATE date = 0;
        run->get_StartDate(&date);
        run->get_EndDate(&date);
        run->get_Duration(&number);
        Platform::BSTR text = nullptr;
        if (run->get_Text(&text) == Platform::S_OK)
            Platform::SysFreeString(text);
        KytoAdmin::IEvents* events = nullptr;
        if (run->get_Events(&events) == Platform::S_OK && events != nullptr) {
            std::int32_t eventCount = 0;
            events->get_Count(&eventCount);
            for (std::int32_t j = 1; j <= eventCount; ++j) {
                Platform::VARIANT event;
                Platform::VariantInit(&event);
                if (events->get_Item(j, &event) == Platform::S_OK) {
                    // The date is read before VariantClear, which drops the reference that keeps
                    // the event alive.
                    static_cast<KytoAdmin::IEvent*>(event.pdispVal)->get_Date(&date);
                    Platform::VariantClear(&event);
                }
            }
            events->Release();
        }
        Platform::VariantClear(&item);
    }
    runs->Release();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    VorskFile::MemoryBuffer buffer(data, static_cast<std::uint32_t>(size));
    try {
        // Input that ends early throws while being read, before there is a snapshot to walk. Only
        // that exception is caught; another type would leave the function and end the fuzzing run
        // as a finding.
        const auto snapshot = KytoAdmin::MakeSourceInfoSnapshot(KytoAdmin::ReadSourceInfo(buffer));
        Walk(*snapshot);
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
    }
    return 0;
}
