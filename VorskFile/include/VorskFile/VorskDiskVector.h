#pragma once
// A vector of (unsigned 32-bit value, UTF-16 text) pairs kept in a
// disk-spilling buffer: the styled text runs of a long document, appended
// once and then walked in order. Elements are stored one after another in
// the binary encoding (the value, then the text with its length prefix);
// an index of element offsets stays in memory. Iterators load the element
// they stand on when it is first looked at.
//
// The buffer keeps `memoryLimit` bytes in memory and the rest in a private
// temporary file (see DiskBuffer). Its positions are 32-bit: a vector holds
// at most 4 GiB of encoded elements. A vector is used by one thread at a
// time (reading moves the buffer's read position).

#include <VorskFile/VorskFileExport.h>

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace VorskFile {

class DiskBuffer;

class VORSKFILE_EXPORT DiskVector {
public:
    using value_type = std::pair<std::uint32_t, std::u16string>;

    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = DiskVector::value_type;
        using difference_type = std::ptrdiff_t;
        using pointer = const value_type*;
        using reference = const value_type&;

        const_iterator() = default;

        // The element, loaded on first look; valid until the iterator moves.
        const value_type& operator*() const;
        const value_type* operator->() const { return &**this; }
        const_iterator& operator++()
        {
            ++m_Index;
            m_Loaded = false;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator old = *this;
            ++*this;
            return old;
        }
        bool operator==(const const_iterator& other) const
        {
            return m_Vector == other.m_Vector && m_Index == other.m_Index;
        }
        bool operator!=(const const_iterator& other) const { return !(*this == other); }

    private:
        friend class DiskVector;
        const_iterator(const DiskVector* vector, std::size_t index) : m_Vector(vector), m_Index(index) {}

        const DiskVector* m_Vector = nullptr;
        std::size_t m_Index = 0;
        mutable bool m_Loaded = false;
        mutable value_type m_Element;
    };

    // `directory`: where the temporary file goes (empty: the user's private
    // temporary directory).
    explicit DiskVector(const std::string& directory = std::string(), std::uint32_t memoryLimit = 65536);
    ~DiskVector();

    DiskVector(const DiskVector&) = delete;
    DiskVector& operator=(const DiskVector&) = delete;

    void push_back(const value_type& element);
    std::size_t size() const { return m_Offsets.size(); }
    bool empty() const { return m_Offsets.empty(); }
    // Element `index` (std::out_of_range beyond the end).
    value_type at(std::size_t index) const;
    void clear();

    const_iterator begin() const { return const_iterator(this, 0); }
    const_iterator end() const { return const_iterator(this, m_Offsets.size()); }

private:
    void Load(std::size_t index, value_type& element) const;

    std::unique_ptr<DiskBuffer> m_Buffer;
    std::vector<std::uint32_t> m_Offsets;
};

} // namespace VorskFile
