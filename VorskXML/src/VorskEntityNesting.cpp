#include "VorskEntityNesting.h"

namespace VorskXML::Detail {

namespace EntityNestingDetail {

bool EndsEntityName(char c)
{
    return c == ';' || c == '&' || c == '%' || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '<' ||
           c == '"' || c == '\'';
}

} // namespace EntityNestingDetail

std::uint32_t EntityNesting::Intern(bool parameter, std::string_view name)
{
    std::string key;
    key.reserve(name.size() + 1);
    key += parameter ? '%' : '&';
    key += name;
    const auto [entry, added] = m_Index.try_emplace(std::move(key), static_cast<std::uint32_t>(m_Entities.size()));
    if (added)
        m_Entities.emplace_back();
    return entry->second;
}

bool EntityNesting::Declare(bool parameter, std::string_view name, std::string_view value)
{
    const std::uint32_t id = Intern(parameter, name);
    if (m_Entities[id].declared)
        return true;
    m_Entities[id].declared = true;

    // A general entity's text refers to general entities (its parameter
    // references were expanded when it was declared); a parameter entity's
    // text to parameter entities, which expand when it is included.
    const char opener = parameter ? '%' : '&';
    std::uint32_t depth = 1;
    for (std::size_t i = value.find(opener); i != std::string_view::npos; i = value.find(opener, i + 1)) {
        if (i + 1 < value.size() && value[i + 1] == '#')
            continue; // a character reference
        std::size_t end = i + 1;
        while (end < value.size() && !EntityNestingDetail::EndsEntityName(value[end]))
            ++end;
        if (end >= value.size() || value[end] != ';' || end == i + 1)
            continue;
        const std::uint32_t target = Intern(parameter, value.substr(i + 1, end - i - 1));
        m_Entities[target].referencedBy.push_back(id);
        if (m_Entities[target].declared && m_Entities[target].depth + 1 > depth)
            depth = m_Entities[target].depth + 1;
    }
    m_Entities[id].depth = depth;
    if (depth > m_Limit)
        return false;

    // Raise the entities that refer to this one, and those above them.
    std::vector<std::uint32_t> pending{id};
    while (!pending.empty()) {
        const std::uint32_t current = pending.back();
        pending.pop_back();
        const std::uint32_t raised = m_Entities[current].depth + 1;
        for (const std::uint32_t referrer : m_Entities[current].referencedBy) {
            Entity& entity = m_Entities[referrer];
            if (!entity.declared || entity.depth >= raised)
                continue;
            entity.depth = raised;
            if (raised > m_Limit)
                return false;
            pending.push_back(referrer);
        }
    }
    return true;
}

} // namespace VorskXML::Detail
