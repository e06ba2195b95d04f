/*
 * Builds query errors from a type and a label, finds the message text for a type, and streams
 * errors as a 32-bit type followed by the label. The label is held in UTF-16, though the
 * constructor takes UTF-8.
 */
#include <Tolvan/QueryException.h>

#include <WemboTolvan/WemboTolvanMessageIds.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskMessages.h>

namespace Tolvan {

QueryException::QueryException(ExceptionTypes type, const std::string& label) : m_Type(type)
{
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, label, m_Label);
}

std::u16string QueryException::GetStringForError(ExceptionTypes type)
{
    using namespace TolvanMessages;
    // Also the answer for a type without a case below, such as an unknown number that came in
    // through operator>>.
    std::int32_t message = INVALID_FIELD_EXPRESSION;
    switch (type) {
    case INVALID_SYNTAX: message = INVALID_QUERY_SYNTAX; break;
    case INVALID_CUSTOM_FIELD: message = INVALID_FIELD_EXPRESSION; break;
    case INVALID_DATE: message = INVALID_DATE_EXPRESSION; break;
    // The qualifier is needed: inside this class the bare name means the ExceptionTypes
    // enumerator, which would convert silently to an integer and select the wrong message.
    case INVALID_EXACT_PHRASE: message = TolvanMessages::INVALID_EXACT_PHRASE; break;
    case INVALID_DATE_OP: message = INVALID_DATE_OPERATION; break;
    case INVALID_NEAR: message = TolvanMessages::INVALID_NEAR; break;
    case INVALID_WEIGHTED_NEAR: message = TolvanMessages::INVALID_WEIGHTED_NEAR; break;
    case INVALID_TERM: message = TolvanMessages::INVALID_TERM; break;
    case TOO_MANY_TERMS: message = TolvanMessages::TOO_MANY_TERMS; break;
    case WILDCARD_TOO_GENERAL: message = TolvanMessages::WILDCARD_TOO_GENERAL; break;
    default: break;
    }
    return Vorsk::VorskMessages::ReadMessage(MODULE, message, -1);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const QueryException& error)
{
    return stream << static_cast<std::uint32_t>(error.m_Type) << error.m_Label;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, QueryException& error)
{
    std::uint32_t type;
    std::u16string label;
    // Both values go to locals first, so a read that throws leaves the error unchanged.
    stream >> type >> label;
    error.m_Type = static_cast<QueryException::ExceptionTypes>(type);
    error.m_Label = std::move(label);
    return stream;
}

} // namespace Tolvan
