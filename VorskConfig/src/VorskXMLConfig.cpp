/*
 * Sets up the two section trees, values and definitions, and hands change tracking to the root of
 * the values tree.
 */
#include <VorskConfig/VorskXMLConfig.h>

namespace VorskConfig {

const Vorsk::CHARSET XMLConfig::DEFAULT_CONFIG_CHARSET = Vorsk::CHARSET_UCS2LE;
const std::u16string XMLConfig::SLASH_WSTRING = u"/";

XMLConfig::XMLConfig() : XMLConfig(std::u16string()) {}

XMLConfig::XMLConfig(const std::u16string& name)
    : m_Root(new Section(name, u"Config", SLASH_WSTRING, std::u16string())), m_DefaultsRoot(new Section)
{
}

XMLConfig::~XMLConfig()
{
    if (m_Root)
        m_Root->CommitModifications();
}

void XMLConfig::GetModifications(ModificationList& modifications) const { m_Root->GetModifications(modifications); }

void XMLConfig::CommitModifications() { m_Root->CommitModifications(); }

void XMLConfig::RollbackModifications() { m_Root->RollbackModifications(); }

bool XMLConfig::Empty() const { return m_Root->Values().empty() && m_Root->Subsections().empty(); }

void XMLConfig::ResetAccessedFlags()
{
    // An explicit stack replaces recursion, so deep nesting costs heap and not call stack; the
    // definitions tree is not visited.
    std::vector<const Section*> pending{m_Root.Get()};
    while (!pending.empty()) {
        const Section* section = pending.back();
        pending.pop_back();
        for (const auto& [name, value] : section->Values())
            value->Accessed(false);
        for (const auto& [id, child] : section->Subsections())
            pending.push_back(child.Get());
    }
}

bool XMLConfig::ValidateName(const std::u16string& name)
{
    // A '/' in a name would split it into two path components: "a/b" would be looked up as "b"
    // inside "a".
    return !name.empty() && name.find_first_of(u"\\/:;") == std::u16string::npos;
}

} // namespace VorskConfig
