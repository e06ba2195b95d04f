#include <InstanceHelper/RequestConnect.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

std::int32_t RequestConnect::Release() const noexcept
{
    const std::int32_t count = --m_RefCount;
    if (count == 0)
        delete this;
    return count;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestConnect& request)
{
    return stream << request.GetInvisible();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestConnect& request)
{
    bool invisible = false;
    stream >> invisible;
    request.SetInvisible(invisible);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestEmptyParameters&)
{
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestEmptyParameters&)
{
    return stream;
}

} // namespace Tolvan
