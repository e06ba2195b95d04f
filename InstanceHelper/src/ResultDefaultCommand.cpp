#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan {

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultError& result)
{
    return stream << result.Error() << result.ErrorMessage();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultError& result)
{
    bool error = false;
    std::u16string message;
    stream >> error >> message;
    result.Error(error);
    result.ErrorMessage(message);
    return stream;
}

ResultDefaultCommand::~ResultDefaultCommand() = default;

void ResultDefaultCommand::SetError(const std::u16string& message)
{
    m_Result.Error(true);
    m_Result.ErrorMessage(message);
}

void ResultDefaultCommand::SetError(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message)
{
    SetError(message ? message->GetMsg(false) : std::u16string());
}

bool ResultDefaultCommand::GetError(std::u16string& message) const
{
    if (m_Result.Error())
        message = m_Result.ErrorMessage();
    return m_Result.Error();
}

void ResultDefaultCommand::Clear()
{
    m_Result = ResultError();
    m_Code = 0;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultDefaultCommand& result)
{
    return stream << result.m_Result << result.m_Code;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultDefaultCommand& result)
{
    return stream >> result.m_Result >> result.m_Code;
}

} // namespace Tolvan
