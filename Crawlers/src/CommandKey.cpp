#include <Crawlers/CommandKey.h>

namespace Tolvan {

CommandKey::CommandKey(const SourceKey& key, const std::u16string& uri, RefreshCommand::CommandType type)
    : m_SourceKey(key), m_URI(uri), m_Type(type)
{
}

CommandKey::CommandKey(const Vorsk::SmartPtr<RefreshCommand>& command)
    : m_SourceKey(command->GetSourceKey()), m_URI(command->URI()), m_Type(command->Type())
{
}

CommandKey CommandKey::FirstOf(const SourceKey& key)
{
    return CommandKey(key, std::u16string(), static_cast<RefreshCommand::CommandType>(0));
}

bool operator<(const CommandKey& a, const CommandKey& b)
{
    if (a.m_SourceKey < b.m_SourceKey)
        return true;
    if (b.m_SourceKey < a.m_SourceKey)
        return false;
    if (a.m_Type != b.m_Type)
        return a.m_Type < b.m_Type;
    // std::u16string compares char16_t units as unsigned 16-bit numbers,
    // a prefix first.
    return a.m_URI < b.m_URI;
}

bool CommandKey::operator==(const Vorsk::SmartPtr<RefreshCommand>& command) const
{
    return m_SourceKey == command->GetSourceKey() && m_Type == command->Type() && m_URI == command->URI();
}

} // namespace Tolvan
