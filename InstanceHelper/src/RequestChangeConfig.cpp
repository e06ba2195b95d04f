#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

RequestChangeConfig::~RequestChangeConfig() = default;
ResultChangeConfig::~ResultChangeConfig() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestChangeConfig::ChangeConfig& change)
{
    return stream << static_cast<std::uint32_t>(change.Action()) << change.Name() << change.Path() << change.Type()
                  << change.IsValueSequence() << change.Value() << change.ID();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestChangeConfig::ChangeConfig& change)
{
    std::uint32_t action = 0, id = 0;
    std::u16string name, path, type, value;
    bool sequence = false;
    stream >> action >> name >> path >> type >> sequence >> value >> id;
    change.Action(static_cast<RequestChangeConfig::ChangeConfigAction>(action));
    change.Name(name);
    change.Path(path);
    change.Type(type);
    change.IsValueSequence(sequence);
    change.Value(value);
    change.ID(id);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestChangeConfig& request)
{
    std::lock_guard<std::mutex> lock(request.m_Lock);
    return stream << request.m_Changes;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestChangeConfig& request)
{
    std::lock_guard<std::mutex> lock(request.m_Lock);
    return stream >> request.m_Changes;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultChangeConfig& result)
{
    return stream << static_cast<const ResultDefaultCommand&>(result)
                  << static_cast<std::uint32_t>(result.GetChangeType());
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultChangeConfig& result)
{
    std::uint32_t type = 0;
    stream >> static_cast<ResultDefaultCommand&>(result) >> type;
    result.SetChangeType(static_cast<ResultChangeConfig::ChangeTypes>(type));
    return stream;
}

} // namespace Tolvan
