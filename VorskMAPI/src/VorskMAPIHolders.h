#pragma once
// Owners of what the platform mail library hands out, for the library's
// sources: answer memory and row sets, freed when the holder goes.

#include "VorskMAPILibrary.h"

#include <utility>

namespace VorskMAPI::Detail {

// One block of answer memory (MAPIFreeBuffer).
template <class T>
class MAPIBuffer {
public:
    MAPIBuffer() noexcept = default;
    ~MAPIBuffer() { FreeMAPIBuffer(m_Block); }
    MAPIBuffer(const MAPIBuffer&) = delete;
    MAPIBuffer& operator=(const MAPIBuffer&) = delete;

    // The slot the platform writes into; frees what was held first.
    T** Receive() noexcept
    {
        FreeMAPIBuffer(std::exchange(m_Block, nullptr));
        return &m_Block;
    }
    T* Get() const noexcept { return m_Block; }
    T* operator->() const noexcept { return m_Block; }

private:
    T* m_Block = nullptr;
};

// One row set (FreeProws).
class MAPIRows {
public:
    MAPIRows() noexcept = default;
    ~MAPIRows() { FreeMAPIRows(m_Rows); }
    MAPIRows(const MAPIRows&) = delete;
    MAPIRows& operator=(const MAPIRows&) = delete;

    Platform::SRowSet** Receive() noexcept
    {
        FreeMAPIRows(std::exchange(m_Rows, nullptr));
        return &m_Rows;
    }
    Platform::SRowSet* Get() const noexcept { return m_Rows; }
    Platform::SRowSet* operator->() const noexcept { return m_Rows; }
    std::uint32_t Count() const noexcept { return m_Rows != nullptr ? m_Rows->cRows : 0; }
    const Platform::SRow& Row(std::uint32_t index) const noexcept { return m_Rows->aRow[index]; }

private:
    Platform::SRowSet* m_Rows = nullptr;
};

} // namespace VorskMAPI::Detail
