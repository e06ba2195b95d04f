#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>

#include <charconv>
#include <string_view>

namespace Vorsk {

const std::u16string LogEntryCallInterface::NAME_NORMAL = u"NORMAL";
const std::u16string LogEntryCallInterface::NAME_IMPORTANT = u"IMPORTANT";
const std::u16string LogEntryCallInterface::NAME_WARNING = u"WARNING";
const std::u16string LogEntryCallInterface::NAME_AN_ERROR = u"ERROR";
const std::u16string LogEntryCallInterface::NAME_FATAL = u"FATAL";
const std::u16string LogEntryCallInterface::FIELD_COMMENT = u"comment";
const std::u16string LogEntryCallInterface::FIELD_SEVERITY = u"severity";
const std::u16string LogEntryCallInterface::FIELD_DATE = u"date";
const std::u16string LogEntryCallInterface::FIELD_TIME = u"time";
const std::u16string LogEntryCallInterface::FIELD_DURATION = u"duration";

namespace {

// Field values are ASCII: digits, sign, point and exponent.
std::u16string Widen(std::string_view text)
{
    return std::u16string(text.begin(), text.end());
}

template <class Integer>
std::u16string IntegerText(Integer value)
{
    char buffer[24];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return Widen(std::string_view(buffer, result.ptr - buffer));
}

} // namespace

LogEntryCallInterface::~LogEntryCallInterface() = default;

void LogEntryCallInterface::SetComment(SmartPtr<MessageInfo> message)
{
    SetComment(message->GetMsg(false));
}

void LogEntryCallInterface::SetField(const std::u16string& name, std::int16_t value)
{
    SetField(name, IntegerText(value));
}

void LogEntryCallInterface::SetField(const std::u16string& name, std::int32_t value)
{
    SetField(name, IntegerText(value));
}

void LogEntryCallInterface::SetField(const std::u16string& name, std::int64_t value)
{
    SetField(name, IntegerText(value));
}

void LogEntryCallInterface::SetField(const std::u16string& name, std::uint16_t value)
{
    SetField(name, IntegerText(value));
}

void LogEntryCallInterface::SetField(const std::u16string& name, std::uint32_t value)
{
    SetField(name, IntegerText(value));
}

void LogEntryCallInterface::SetField(const std::u16string& name, std::uint64_t value)
{
    SetField(name, IntegerText(value));
}

void LogEntryCallInterface::SetField(const std::u16string& name, double value)
{
    // General notation with 6 significant digits, as a text stream with
    // default settings writes a double; to_chars ignores the locale.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::general, 6);
    SetField(name, Widen(std::string_view(buffer, result.ptr - buffer)));
}

LogCallInterface::~LogCallInterface() = default;

void LogCallInterface::AddEntry(const std::u16string& comment, LogEntryCallInterface::EntrySeverities severity)
{
    SmartPtr<LogEntryCallInterface> entry(new LogEntry(SmartPtr<LogCallInterface>(this), comment, severity));
    entry->Close();
}

void LogCallInterface::AddEntry(SmartPtr<MessageInfo> message, LogEntryCallInterface::EntrySeverities severity)
{
    AddEntry(message->GetMsg(false), severity);
}

} // namespace Vorsk
