#include <InstanceHelper/ConfigSectionRecords.h>

#include <VorskConfig/VorskXMLConfigStream.h>

#include <VorskBase/VorskBinaryStream.h>

#include <cstddef>
#include <vector>

namespace Tolvan {

using ConfigSection = VorskConfig::XMLConfig::Section;

namespace {

// One level of a walk: a section and the IDs of its subsections, with the
// position of the next one to visit.
template <class SectionPointer>
struct WalkLevel {
    SectionPointer section;
    std::vector<std::u16string> ids;
    std::size_t next = 0;
};

// Depth-first pre-order over the descendants of `root`: `visit` is called
// with each descendant's pointer, parents before children, siblings in ID
// order, and returns it after its work (the reader's is the section it
// just filled). The walk descends into every visited section that has
// subsections.
template <class SectionPointer, class Fetch, class Visit>
void WalkDescendants(const SectionPointer& root, Fetch fetch, Visit visit)
{
    std::vector<WalkLevel<SectionPointer>> stack(1);
    stack.back().section = root;
    root->EnumSections(stack.back().ids);
    while (!stack.empty()) {
        WalkLevel<SectionPointer>& level = stack.back();
        if (level.next == level.ids.size()) {
            stack.pop_back();
            continue;
        }
        SectionPointer child = fetch(*level.section, level.ids[level.next++]);
        visit(*child);
        WalkLevel<SectionPointer> below;
        child->EnumSections(below.ids);
        if (!below.ids.empty()) {
            below.section = child;
            stack.push_back(std::move(below));
        }
    }
}

} // namespace

ResultRetrieveConfigSection::ResultRetrieveConfigSection() : m_Sent(new ConfigSection), m_Received(new ConfigSection) {}

ResultRetrieveConfigSection::~ResultRetrieveConfigSection() = default;

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestRetrieveConfigSection& request)
{
    return stream << request.GetSection();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestRetrieveConfigSection& request)
{
    std::u16string path;
    stream >> path;
    request.SetSection(path);
    return stream;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultRetrieveConfigSection& result)
{
    stream << static_cast<const ResultDefaultCommand&>(result);
    const ConfigSection empty;
    const ConfigSection& sent = result.m_Sent ? *result.m_Sent : empty;
    stream << sent << result.m_IsRecursive;
    if (result.m_IsRecursive && result.m_Sent) {
        WalkDescendants(
            result.m_Sent,
            [](const ConfigSection& parent, const std::u16string& id) { return parent.GetConstSection(id); },
            [&](const ConfigSection& section) { stream << section; });
    }
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultRetrieveConfigSection& result)
{
    result.m_Received = new ConfigSection;
    stream >> static_cast<ResultDefaultCommand&>(result) >> *result.m_Received >> result.m_IsRecursive;
    if (result.m_IsRecursive) {
        WalkDescendants(
            result.m_Received,
            [](const ConfigSection& parent, const std::u16string& id) { return parent.GetSection(id); },
            [&](ConfigSection& section) { stream >> section; });
    }
    return stream;
}

} // namespace Tolvan
