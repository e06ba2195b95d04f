#pragma once
// A record (RefreshInfo or SourceInfoData) with the opaque bytes that the
// crawler owning the source keeps beside it. This library never reads the
// custom data; it only stores and copies it.
//
// Stored form (a value of the source-information database): the record's
// form immediately followed by every byte of the custom data, with no
// length. The reader reads the record's form and takes whatever follows as
// the custom data, so custom data never changes how the record reads.

#include <CrawlersEngine/CrawlersEngineExport.h>
#include <CrawlersEngine/RefreshInfo.h>
#include <CrawlersEngine/SourceInfoData.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <limits>

namespace Tolvan {

template <class T>
class CRAWLERSENGINE_EXPORT CustomDataRecord : public T {
public:
    CustomDataRecord() = default;
    // The record's data, no custom data.
    explicit CustomDataRecord(const T& record) : T(record) {}
    // The data and all of the other's custom data.
    CustomDataRecord(const CustomDataRecord& other);
    // Replaces the data and the custom data.
    CustomDataRecord& operator=(const CustomDataRecord& other);
    ~CustomDataRecord() override = default;

    // Appends all of the custom data to `target`.
    virtual void GetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& target) const;
    // The custom data becomes what `source` holds from its read position on.
    virtual void SetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& source);

    // Bytes of custom data.
    unsigned int CustomDataSize() const { return m_CustomData.Size(); }

    // The custom data, rewound to its start.
    VorskFile::MemoryBuffer& CustomData() const;

private:
    mutable VorskFile::MemoryBuffer m_CustomData{VorskFile::MemoryBuffer::DEFAULT_CHUNK_SIZE};
};

template <class T>
CustomDataRecord<T>::CustomDataRecord(const CustomDataRecord& other) : T(other)
{
    other.GetCustomData(m_CustomData);
}

template <class T>
CustomDataRecord<T>& CustomDataRecord<T>::operator=(const CustomDataRecord& other)
{
    if (this != &other) {
        T::operator=(other);
        m_CustomData.Clear();
        other.GetCustomData(m_CustomData);
    }
    return *this;
}

template <class T>
VorskFile::MemoryBuffer& CustomDataRecord<T>::CustomData() const
{
    m_CustomData.SeekG(0);
    return m_CustomData;
}

template <class T>
void CustomDataRecord<T>::GetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& target) const
{
    CustomData().Copy(target, m_CustomData.Size());
}

template <class T>
void CustomDataRecord<T>::SetCustomData(Vorsk::BinaryStreamBufT<unsigned int>& source)
{
    m_CustomData.Clear();
    source.Copy(m_CustomData, std::numeric_limits<unsigned int>::max());
}

template <class T>
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CustomDataRecord<T>& record)
{
    stream << static_cast<const T&>(record);
    record.GetCustomData(stream.GetBuffer());
    return stream;
}

template <class T>
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CustomDataRecord<T>& record)
{
    stream >> static_cast<T&>(record);
    record.SetCustomData(stream.GetBuffer());
    return stream;
}

extern template class CustomDataRecord<RefreshInfo>;
extern template class CustomDataRecord<SourceInfoData>;

using RefreshInfoCustomData = CustomDataRecord<RefreshInfo>;
using SourceInfoDataCustomData = CustomDataRecord<SourceInfoData>;

} // namespace Tolvan
