#pragma once
// The records without a family: the connect record that opens every
// conversation on the request pipe, and the empty request record of the
// codes that send nothing after the code.

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskInterlockedCounter.h>

#include <cstdint>

namespace Tolvan {

// Wire: Invisible as one byte. An invisible connection (the search object,
// the instance's own scheduled tasks) is neither logged nor its end.
// Counted (count 0 when new), not polymorphic.
class RequestConnect {
public:
    RequestConnect() = default;
    RequestConnect(const RequestConnect& other) : m_Invisible(other.m_Invisible) {}
    RequestConnect& operator=(const RequestConnect& other)
    {
        m_Invisible = other.m_Invisible;
        return *this;
    }

    void SetInvisible(bool invisible) noexcept { m_Invisible = invisible; }
    bool GetInvisible() const noexcept { return m_Invisible; }

    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

private:
    bool m_Invisible = false;
    Vorsk::SPRefCounter m_RefCount;
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestConnect& request);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestConnect& request);

// No fields: both operators transfer nothing.
class RequestEmptyParameters {
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestEmptyParameters& request);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestEmptyParameters& request);

} // namespace Tolvan
