#pragma once
// Vector templates that every library compiles into itself.
//
// FastVector is a growable contiguous array of plain data: elements are
// copied and moved as raw bytes and no element constructor or destructor
// ever runs, so only types for which a byte copy is a valid copy may go in
// (integers, doubles, pairs of integers, plain structures, raw pointers).
// Its block holds exactly `capacity` elements and comes from the global
// allocator (the memory pool); an empty request takes no block at all.
//
// Growth on push_back into a full block of s elements: 2 x s while s is at
// most 256, else 1.25 x s (truncated), and never below 16. So 16, 32, ...,
// 512, then 640, 800, 1000, 1250.

#include <cstddef>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace Vorsk {

template <class T>
class FastVector {
    static_assert(std::is_trivially_copyable_v<T>, "FastVector holds plain data only");

public:
    using value_type = T;
    using size_type = std::size_t;
    using iterator = T*;
    using const_iterator = const T*;

    FastVector() noexcept = default;
    FastVector(const FastVector& other) : FastVector() { Assign(other); }
    FastVector(FastVector&& other) noexcept
        : m_First(std::exchange(other.m_First, nullptr)), m_Last(std::exchange(other.m_Last, nullptr)),
          m_End(std::exchange(other.m_End, nullptr))
    {
    }
    virtual ~FastVector() { FreeBlock(); }

    FastVector& operator=(const FastVector& other)
    {
        if (this != &other)
            Assign(other);
        return *this;
    }
    FastVector& operator=(FastVector&& other) noexcept
    {
        if (this != &other) {
            FreeBlock();
            m_First = std::exchange(other.m_First, nullptr);
            m_Last = std::exchange(other.m_Last, nullptr);
            m_End = std::exchange(other.m_End, nullptr);
        }
        return *this;
    }

    size_type size() const noexcept { return static_cast<size_type>(m_Last - m_First); }
    size_type capacity() const noexcept { return static_cast<size_type>(m_End - m_First); }
    bool empty() const noexcept { return m_First == m_Last; }

    T* data() noexcept { return m_First; }
    const T* data() const noexcept { return m_First; }
    iterator begin() noexcept { return m_First; }
    iterator end() noexcept { return m_Last; }
    const_iterator begin() const noexcept { return m_First; }
    const_iterator end() const noexcept { return m_Last; }
    T& operator[](size_type index) noexcept { return m_First[index]; }
    const T& operator[](size_type index) const noexcept { return m_First[index]; }
    T& front() noexcept { return *m_First; }
    T& back() noexcept { return m_Last[-1]; }
    const T& front() const noexcept { return *m_First; }
    const T& back() const noexcept { return m_Last[-1]; }

    // Makes room for `count` elements: a block of exactly `count` when the
    // capacity is smaller; otherwise nothing changes.
    void reserve(size_type count)
    {
        if (capacity() >= count)
            return;
        const size_type oldSize = size();
        T* block = Allocate(count);
        if (oldSize != 0)
            std::memcpy(static_cast<void*>(block), m_First, oldSize * sizeof(T));
        FreeBlock();
        m_First = block;
        m_Last = block + oldSize;
        m_End = block + count;
    }

    void push_back(const T& value)
    {
        if (m_Last == m_End) {
            // `value` may live inside the block that growth frees.
            const T copy = value;
            Grow();
            *m_Last++ = copy;
            return;
        }
        *m_Last++ = value;
    }

    void pop_back() noexcept { --m_Last; }

    // Removes [first, last) and returns first.
    iterator erase(iterator first, iterator last) noexcept
    {
        if (first == last)
            return first;
        if (last == m_Last) {
            m_Last = first;
            return first;
        }
        std::memmove(static_cast<void*>(first), last, static_cast<std::size_t>(m_Last - last) * sizeof(T));
        m_Last -= (last - first);
        return first;
    }
    iterator erase(iterator position) noexcept { return erase(position, position + 1); }

    // Inserts `value` before `position`, moving the tail up as bytes.
    iterator insert(iterator position, const T& value)
    {
        const size_type index = static_cast<size_type>(position - m_First);
        push_back(value);
        T* slot = m_First + index;
        if (slot != m_Last - 1) {
            const T copy = m_Last[-1];
            std::memmove(static_cast<void*>(slot + 1), slot,
                         static_cast<std::size_t>(m_Last - 1 - slot) * sizeof(T));
            *slot = copy;
        }
        return slot;
    }

    // Sets the size; new elements are zero bytes.
    void resize(size_type count)
    {
        if (count > size()) {
            reserve(count);
            std::memset(static_cast<void*>(m_Last), 0, (count - size()) * sizeof(T));
        }
        m_Last = m_First + count;
    }

    // Empties the vector; the block stays.
    void clear() noexcept { m_Last = m_First; }

private:
    static T* Allocate(size_type count)
    {
        return count == 0 ? nullptr : static_cast<T*>(::operator new(count * sizeof(T)));
    }

    void FreeBlock() noexcept
    {
        if (m_First != nullptr)
            ::operator delete(m_First);
        m_First = m_Last = m_End = nullptr;
    }

    void Grow()
    {
        const size_type current = size();
        size_type grown = current <= 256 ? current * 2 : static_cast<size_type>(static_cast<double>(current) * 1.25);
        if (grown < 16)
            grown = 16;
        reserve(grown);
    }

    // Copies `other`'s elements; keeps the block when it is large enough.
    void Assign(const FastVector& other)
    {
        const size_type count = other.size();
        if (capacity() < count) {
            FreeBlock();
            m_First = Allocate(count);
            m_End = m_First + count;
        }
        if (count != 0)
            std::memcpy(static_cast<void*>(m_First), other.m_First, count * sizeof(T));
        m_Last = m_First + count;
    }

    T* m_First = nullptr;
    T* m_Last = nullptr;
    T* m_End = nullptr;
};

// A FastVector of pointers that owns the objects it points to: its
// destructor deletes every non-null element. Erasing a pointer does not
// delete the object.
template <class T>
class PointerVector : public FastVector<T*> {
public:
    PointerVector() = default;
    PointerVector(const PointerVector&) = delete;
    PointerVector& operator=(const PointerVector&) = delete;
    PointerVector(PointerVector&&) noexcept = default;
    PointerVector& operator=(PointerVector&&) noexcept = default;

    ~PointerVector() override
    {
        for (T* element : *this)
            delete element;
        this->clear();
    }
};

// Owns one heap array.
template <class T>
class ArrayAutoPtr {
public:
    ArrayAutoPtr() noexcept = default;
    explicit ArrayAutoPtr(T* array) noexcept : m_Array(array) {}
    ~ArrayAutoPtr() { delete[] m_Array; }

    ArrayAutoPtr(const ArrayAutoPtr&) = delete;
    ArrayAutoPtr& operator=(const ArrayAutoPtr&) = delete;

    // Deletes the array held and keeps `array` (which may be null).
    void Reset(T* array = nullptr) noexcept
    {
        if (array != m_Array) {
            delete[] m_Array;
            m_Array = array;
        }
    }
    ArrayAutoPtr& operator=(T* array) noexcept { Reset(array); return *this; }

    // Gives up ownership.
    T* Release() noexcept { return std::exchange(m_Array, nullptr); }
    T* Get() const noexcept { return m_Array; }
    T& operator[](std::size_t index) const noexcept { return m_Array[index]; }

private:
    T* m_Array = nullptr;
};

// Orders pointers by the values they point to: L(*a, *b).
template <class P, class L>
struct DereferenceCompare {
    bool operator()(P a, P b) const { return L()(*a, *b); }
};

} // namespace Vorsk
