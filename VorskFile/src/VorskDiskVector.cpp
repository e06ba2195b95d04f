// The disk vector of (value, text) pairs.

#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskDiskVector.h>

#include <VorskBase/VorskBinaryStream.h>

#include <stdexcept>

namespace VorskFile {

// The chunk size stays at 4096 or more even when the window is allowed less memory, or none.
DiskVector::DiskVector(const std::string& directory, std::uint32_t memoryLimit)
    : m_Buffer(std::make_unique<DiskBuffer>(directory, memoryLimit < 4096 ? 4096 : memoryLimit, memoryLimit))
{
}

DiskVector::~DiskVector() = default;

// Elements differ in length, so the start of each is kept in m_Offsets. It is recorded only after
// both parts are written, so no index leads to a partial element.
void DiskVector::push_back(const value_type& element)
{
    const std::uint32_t offset = m_Buffer->Size();
    m_Buffer->SeekP(offset);
    Vorsk::BinaryStream stream(*m_Buffer);
    try {
        stream << element.first << element.second;
        m_Offsets.push_back(offset);
    } catch (...) {
        // Nothing half-written stays behind.
        m_Buffer->SeekP(offset);
        m_Buffer->ClearEnd();
        throw;
    }
}

// Reads the parts in the order push_back wrote them. Although const, it moves the shared buffer's
// read position.
void DiskVector::Load(std::size_t index, value_type& element) const
{
    if (index >= m_Offsets.size())
        throw std::out_of_range("disk vector index beyond the end");
    m_Buffer->SeekG(m_Offsets[index]);
    Vorsk::BinaryStream stream(*m_Buffer);
    stream >> element.first >> element.second;
}

DiskVector::value_type DiskVector::at(std::size_t index) const
{
    value_type element;
    Load(index, element);
    return element;
}

void DiskVector::clear()
{
    m_Buffer->Clear();
    m_Offsets.clear();
}

const DiskVector::value_type& DiskVector::const_iterator::operator*() const
{
    // Read at the first dereference and then kept. The returned reference points into this
    // iterator, so it must not outlive it.
    if (!m_Loaded) {
        if (m_Vector == nullptr)
            throw std::out_of_range("disk vector iterator without a vector");
        m_Vector->Load(m_Index, m_Element);
        m_Loaded = true;
    }
    return m_Element;
}

} // namespace VorskFile
