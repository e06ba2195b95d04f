/*
 * Fills one query's log entry in stages that share m_Entry. Open creates it and sets what is known
 * of the request, PhysicalIndex adds a field, and Completed or Failed then records the outcome,
 * replacing the comment Open gave if there was an error. These later stages test IsOpen first, so
 * a holder without an entry can still run them. QueryStatisticsCalculator reads several of these
 * fields back, so changing their text or meaning changes the statistics too.
 */
#include "QueryLogEntry.h"

#include <KytoInstance/Instance.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <Tolvan/LoggingFields.h>
#include <Tolvan/QueryException.h>

#include <VorskBase/VorskMessageInfo.h>

namespace Tolvan::InstanceQueries {

namespace {

// The caller passes its own __LINE__; taken in here, it would be the same for every message.
Vorsk::SmartPtr<Vorsk::MessageInfo> QueryLogMessage(std::int32_t id, std::int32_t line)
{
    return Vorsk::MakeMessage(InstanceMsg::MODULE, id, Instance::MESSAGE_CONTEXT, line);
}

// The statistics compare the corrected field with VALUE_YES, so writer and reader must keep using
// the same constant.
const std::u16string& YesNo(bool value)
{
    return value ? LoggingFields::VALUE_YES : LoggingFields::VALUE_NO;
}

} // namespace

std::u16string QueryLogEntry::QueryText(const std::u16string& expression, const std::u16string& advancedExpression)
{
    std::u16string text = expression;
    if (!advancedExpression.empty())
        text += u' ' + advancedExpression;
    // Characters are replaced one for one and runs are not merged: a carriage return and line feed
    // between two words leave two spaces.
    for (char16_t& c : text)
        if (c == u'\n' || c == u'\r' || c == u'\t')
            c = u' ';
    return text;
}

void QueryLogEntry::Open(const std::u16string& query, bool anonymous, const std::u16string& user,
                         const std::u16string& ip, const std::u16string& collections,
                         const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    // Kept for Completed, which has to choose between the anonymous and the named form of an error
    // message.
    m_Anonymous = anonymous;
    m_Entry = new Vorsk::LogEntry();
    m_Closer = m_Entry;
    m_Entry->SetField(LoggingFields::FIELD_QUERY_QUERY, query);
    if (anonymous) {
        m_Entry->SetComment(QueryLogMessage(InstanceMsg::QUERY_LOGGED_ANONYMOUS, __LINE__));
        m_Entry->SetField(LoggingFields::FIELD_QUERY_USERNAME, std::u16string());
    } else {
        m_Entry->SetComment(QueryLogMessage(InstanceMsg::QUERY_LOGGED, __LINE__));
        m_Entry->SetField(LoggingFields::FIELD_QUERY_USERNAME, user);
        m_Entry->SetField(LoggingFields::FIELD_QUERY_IP, ip);
    }
    m_Entry->SetField(LoggingFields::FIELD_QUERY_COLLECTIONS, collections);
    m_Entry->SetLog(log);
}

void QueryLogEntry::PhysicalIndex(const std::u16string& name)
{
    if (IsOpen())
        m_Entry->SetField(LoggingFields::FIELD_QUERY_PHYSICALNAME, name);
}

void QueryLogEntry::Completed(const QueryOutcome& outcome)
{
    if (!IsOpen())
        return;
    m_Entry->SetField(LoggingFields::FIELD_QUERY_CORRECTED, YesNo(outcome.Corrected));
    m_Entry->SetField(LoggingFields::FIELD_QUERY_FIRSTRES, outcome.FirstResult);
    m_Entry->SetField(LoggingFields::FIELD_QUERY_REQUESTEDRESCOUNT, outcome.RequestedResults);
    // The statistics count a query with zero here as unsuccessful.
    m_Entry->SetField(LoggingFields::FIELD_QUERY_RETURNEDRESCOUNT, outcome.TotalResults);
    m_Entry->SetField(LoggingFields::FIELD_QUERY_FILTERED, YesNo(outcome.Filtered));
    m_Entry->SetField(LoggingFields::FIELD_QUERY_SORTCRITERIA, outcome.SortCriteria);
    // Six significant digits, whatever the process's locale.
    m_Entry->SetField(Vorsk::LogEntryCallInterface::FIELD_DURATION, outcome.Seconds);
    m_Entry->SetDuration(outcome.Seconds);
    if (outcome.ErrorType != QueryException::SUCCESS) {
        // Only TOO_MANY_TERMS counts as truncated; other errors take the invalid message. On an
        // anonymous entry, TOO_MANY_TERMS thus gives QUERY_TRUNCATED_ANONYMOUS.
        const bool truncated = outcome.ErrorType == QueryException::TOO_MANY_TERMS;
        const std::int32_t message =
            truncated ? (m_Anonymous ? InstanceMsg::QUERY_TRUNCATED_ANONYMOUS : InstanceMsg::QUERY_TRUNCATED)
                      : (m_Anonymous ? InstanceMsg::QUERY_INVALID_ANONYMOUS : InstanceMsg::QUERY_INVALID);
        m_Entry->SetComment(QueryLogMessage(message, __LINE__));
        m_Entry->SetSeverity(Vorsk::LogEntryCallInterface::WARNING);
    }
    m_Entry->SetField(LoggingFields::FIELD_QUERY_STATUS, LoggingFields::QueryStatus(outcome.ErrorType));
}

void QueryLogEntry::Failed(const std::u16string& text)
{
    if (!IsOpen())
        return;
    m_Entry->SetComment(text);
    m_Entry->SetSeverity(Vorsk::LogEntryCallInterface::ERROR);
}

} // namespace Tolvan::InstanceQueries
