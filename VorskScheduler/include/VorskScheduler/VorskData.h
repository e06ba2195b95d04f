#pragma once
// The owner's data of a scheduler object: one narrow text, either set as it
// stands (PutAsString) or holding raw bytes as hexadecimal text (Put, two
// digits a byte). It has a lock of its own, so reading it never waits for
// the object's lock.

#include <VorskScheduler/VorskSchedulerExport.h>

#include <VorskBase/VorskVector.h>
#include <VorskMem/VorskCriticalSection.h>

#include <cstdint>
#include <string>

namespace VorskSchedulerNS {

class VORSKSCHEDULER_EXPORT Data {
public:
    Data() = default;
    Data(const Data&) = delete;
    Data& operator=(const Data&) = delete;

    void GetAsString(std::string& text) const;
    void PutAsString(const std::string& text);

    // Stores `size` bytes as their hexadecimal text; 0 bytes empty it.
    void Put(const void* bytes, std::uint32_t size);
    // The bytes back: `size` is half the text's length (an odd last digit
    // is ignored); a text of fewer than 2 characters gives a null block.
    void Get(Vorsk::ArrayAutoPtr<char>& bytes, std::uint32_t& size) const;

private:
    mutable VorskThread::CriticalSection m_Lock{4000};
    std::string m_Text;
};

} // namespace VorskSchedulerNS
