#pragma once
// The error or success status of a query: a type and a label, the part of
// the query the error is about. The query parser and evaluator throw it by
// value; the engine stores it in the query result, and the instance logs
// its type as the query's status (LoggingFields::QueryStatus).
//
// Stream form: type (u32), label (wide string).

#include <Tolvan/TolvanExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class TOLVAN_EXPORT QueryException {
public:
    enum ExceptionTypes : std::int32_t {
        SUCCESS = 1,
        INVALID_SYNTAX = 2,
        INVALID_CUSTOM_FIELD = 3,
        INVALID_DATE = 4,
        INVALID_EXACT_PHRASE = 5,
        INVALID_DATE_OP = 6,
        INVALID_NEAR = 7,
        INVALID_WEIGHTED_NEAR = 8,
        INVALID_TERM = 9,
        TOO_MANY_TERMS = 10,
        WILDCARD_TOO_GENERAL = 11,
    };

    QueryException() = default;
    // The label is the UTF-8 text as UTF-16.
    QueryException(ExceptionTypes type, const std::string& label);

    ExceptionTypes GetExceptionType() const { return m_Type; }
    const std::u16string& GetLabel() const { return m_Label; }

    // The "TOLVAN" catalogue text of the type, in the current language,
    // with %1 left in place; message 0 for SUCCESS and for types outside
    // 1..11.
    static std::u16string GetStringForError(ExceptionTypes type);

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const QueryException& error);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, QueryException& error);

private:
    ExceptionTypes m_Type = SUCCESS;
    std::u16string m_Label;
};

TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const QueryException& error);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, QueryException& error);

} // namespace Tolvan
