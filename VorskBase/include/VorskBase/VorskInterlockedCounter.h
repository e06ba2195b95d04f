#pragma once
// Atomic 32-bit counters: the general InterlockedCounter and the reference
// counts of counted objects.

#include <VorskBase/VorskBaseExport.h>

#include <atomic>
#include <cstdint>

namespace Vorsk {

// A signed 32-bit integer whose changes are atomic and sequentially
// consistent.
class VORSKBASE_EXPORT InterlockedCounter {
public:
    InterlockedCounter(std::int32_t value = 0) noexcept : m_Value(value) {}

    std::int32_t operator=(std::int32_t value) noexcept { m_Value.store(value); return value; }
    std::int32_t GetValue() const noexcept { return m_Value.load(); }

    std::int32_t operator++() noexcept { return m_Value.fetch_add(1) + 1; }
    std::int32_t operator--() noexcept { return m_Value.fetch_sub(1) - 1; }
    std::int32_t operator++(int) noexcept { return m_Value.fetch_add(1); }
    std::int32_t operator--(int) noexcept { return m_Value.fetch_sub(1); }
    std::int32_t operator+=(std::int32_t value) noexcept { return m_Value.fetch_add(value) + value; }
    std::int32_t operator-=(std::int32_t value) noexcept { return m_Value.fetch_sub(value) - value; }

    bool operator==(std::int32_t value) const noexcept { return m_Value.load() == value; }
    bool operator!=(std::int32_t value) const noexcept { return m_Value.load() != value; }

    // Stores `value`; returns the old value.
    std::int32_t Exchange(std::int32_t value) noexcept { return m_Value.exchange(value); }
    // Stores `exchange` when the value equals `comparand`; returns the old
    // value in every case.
    std::int32_t CompareExchange(std::int32_t exchange, std::int32_t comparand) noexcept
    {
        m_Value.compare_exchange_strong(comparand, exchange);
        return comparand;
    }

private:
    std::atomic<std::int32_t> m_Value;
};

// The reference count of one counted object. It belongs to that object:
// a copied object starts again at 0 and assignment leaves the target's
// count alone. The operators are const so that const objects can be held.
class VORSKBASE_EXPORT SPRefCounter {
public:
    SPRefCounter() noexcept = default;
    SPRefCounter(const SPRefCounter&) noexcept {}
    SPRefCounter& operator=(const SPRefCounter&) noexcept { return *this; }

    std::int32_t operator++() const noexcept { return m_Count.fetch_add(1) + 1; }
    std::int32_t operator--() const noexcept { return m_Count.fetch_sub(1) - 1; }
    operator std::int32_t() const noexcept { return m_Count.load(); }

private:
    mutable std::atomic<std::int32_t> m_Count{0};
};

// The same count for objects that only one thread ever uses.
class VORSKBASE_EXPORT SPRefCounterST {
public:
    SPRefCounterST() noexcept = default;
    SPRefCounterST(const SPRefCounterST&) noexcept {}
    SPRefCounterST& operator=(const SPRefCounterST&) noexcept { return *this; }

    std::int32_t operator++() const noexcept { return ++m_Count; }
    std::int32_t operator--() const noexcept { return --m_Count; }
    operator std::int32_t() const noexcept { return m_Count; }

private:
    mutable std::int32_t m_Count = 0;
};

} // namespace Vorsk
