// Default sections and default instances: how the values tree is tied to
// the definitions tree.

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskCore/VorskNumberText.h>

namespace VorskConfig {

// Registers one named default entry of a sequence. With info.Path "/App/Servers/", Type "Server"
// and UniqueID "a", the holder kept under "/App/Servers/" gets a subsection "a" of type "Server".
void XMLConfig::AddDefaultInstance(const InfoNode& info)
{
    SectionPtr definition;
    // The template is stored under its type name, not under the entry's ID, so the lookup uses
    // Type; an entry without a template ends the load.
    if (!FindSection(info.Type, info.Path, definition, SECTION_TYPE_DEFAULTS))
        throw InvalidConfigException(std::u16string());
    if (!definition->m_IsSequence)
        return;
    // The map index creates a null entry on first use, which is filled here; later entries of the
    // same sequence share that holder.
    SectionPtr& holder = m_DefaultInstances[info.Path];
    if (!holder)
        holder = new Section(std::u16string(), std::u16string(), std::u16string(), std::u16string());
    holder->CreateSection(info.UniqueID, info.Type);
}

// Adds a section nested inside a default entry. The part of info.Path after instancePath leads
// from the holder to the parent level; if the entry was not registered, because its template is no
// sequence, the section is skipped silently.
void XMLConfig::AddDefaultInstanceSection(const InfoNode& info, const std::u16string& instancePath,
                                          const std::u16string& type)
{
    const auto holder = m_DefaultInstances.find(instancePath);
    SectionPtr level;
    if (holder == m_DefaultInstances.end() ||
        !FindSubSection(holder->second, info.Path.substr(instancePath.size()), level))
        return;
    const SectionPtr child = level->CreateSection(info.UniqueID, type);
    child->m_IsValueSequence = info.IsValueSequence;
}

// Adds a value to a default entry by walking two paths at once: IDs lead through the holder, types
// lead through the template. For "/App/Servers/a/" with entry "a" of type "Server", the definition
// path becomes "/App/Servers/Server/".
void XMLConfig::AddDefaultInstanceValue(const InfoNode& info, const std::u16string& instancePath)
{
    const auto holder = m_DefaultInstances.find(instancePath);
    if (holder == m_DefaultInstances.end())
        return;
    // The level, and the types of the sections from the instance down to it.
    std::u16string definitionPath = instancePath;
    SectionPtr level = holder->second;
    std::size_t start = instancePath.size();
    while (start < info.Path.size()) {
        // The clamp to the path's size lets a last component without a closing '/' end the loop
        // normally.
        const std::size_t end = std::min(info.Path.find(u'/', start), info.Path.size());
        if (end > start) {
            const std::u16string id = info.Path.substr(start, end - start);
            if (!level->SectionExists(id))
                return;
            level = level->GetSection(id);
            definitionPath += level->m_Type + SLASH_WSTRING;
        }
        start = end + 1;
    }
    std::u16string name = info.UniqueID;
    // Values of a value sequence have no names of their own and are numbered by position; the
    // first one in an empty level becomes "1".
    if (level->m_IsValueSequence)
        name = Vorsk::NumberText::Decimal(level->m_Values.size() + 1);
    const ValuePtr value = level->CreateValue(name, std::u16string());
    *value = info.Text;
    // The definition is the value of the same name in the sequence's
    // template (for a value sequence, the value named after the level).
    ValuePtr definition;
    if (FindValue(std::u16string(), definitionPath + (level->m_IsValueSequence ? level->m_Type : name), definition,
                  SECTION_TYPE_DEFAULTS)) {
        // The rule and attributes are taken over without checking the text against the rule here.
        value->m_ValidationRule = definition->m_ValidationRule;
        value->m_ExtendedAttributes = definition->m_ExtendedAttributes;
    }
}

void XMLConfig::AttachDefaultSections(const SectionPtr& section) const
{
    // Post-order without recursion: a section's subsections (in ID order)
    // are attached before its own values are checked.
    struct Frame {
        Section* section;
        bool childrenDone;
    };
    std::vector<Frame> stack{{section.Get(), false}};
    while (!stack.empty()) {
        Frame& frame = stack.back();
        Section* current = frame.section;
        if (!frame.childrenDone) {
            frame.childrenDone = true;
            // Without a definition path the whole subtree is left alone, since its subsections are
            // not pushed.
            if (current->m_DefaultPath.empty()) {
                stack.pop_back();
                continue;
            }
            SectionPtr definition;
            if (FindSection(std::u16string(), current->m_DefaultPath, definition, SECTION_TYPE_DEFAULTS)) {
                current->m_DefaultSection = definition;
                // Each section with a definition gets its own copy of the map, so the instances
                // must all be registered before this runs.
                current->m_DefaultInstances = m_DefaultInstances;
            }
            // Pushed in reverse so that the lowest ID is popped first. Pushing may move the
            // stack's storage, so the frame reference is not used after this loop starts.
            for (auto child = current->m_Subsections.rbegin(); child != current->m_Subsections.rend(); ++child)
                stack.push_back({child->second.Get(), false});
            continue;
        }
        stack.pop_back();
        if (!current->m_DefaultSection)
            continue;
        for (const auto& [name, value] : current->m_Values) {
            ValuePtr definition;
            // Entries of a value sequence share one definition, named after the section; their own
            // numbers are unknown to the definitions.
            const std::u16string definitionPath =
                current->m_DefaultPath + (current->m_IsValueSequence ? current->m_UniqueID : name);
            if (!FindValue(std::u16string(), definitionPath, definition, SECTION_TYPE_DEFAULTS))
                continue;
            value->m_ValidationRule = definition->m_ValidationRule;
            value->m_ExtendedAttributes = definition->m_ExtendedAttributes;
            // Unlike a bad default in the definitions, which is logged, the first configured value
            // that breaks its rule ends the load with its path, text and criteria.
            if (value->m_ValidationRule && !value->m_ValidationRule->IsDataValid(value->m_Text)) {
                std::u16string criteria;
                value->m_ValidationRule->GetRuleInfoString(criteria);
                throw InvalidValueException(value->m_Path + value->m_Name + u" (Value : " + value->m_Text + u")" +
                                            u" " + u" (Criteria :" + criteria + u")");
            }
        }
    }
}

// Returns the registered default entries for the path, or, when there are none, a fresh section
// filled with the template's values. The path must match the key exactly, including its closing
// '/'.
XMLConfig::ConstSectionPtr XMLConfig::GetConstInstancesSection(const std::u16string& path) const
{
    const auto holder = m_DefaultInstances.find(path);
    if (holder != m_DefaultInstances.end())
        return ConstSectionPtr(holder->second.Get());
    SectionPtr definition;
    if (!FindSection(std::u16string(), path, definition, SECTION_TYPE_DEFAULTS))
        throw CannotFindSectionException(path);
    const SectionPtr section(new Section(definition->m_UniqueID, definition->m_Type, definition->m_Path, path));
    std::vector<std::u16string> names;
    definition->EnumValues(names);
    for (const std::u16string& name : names) {
        const ConstValuePtr source = definition->GetConstValue(name);
        // Values are created anew, so a change to the copy does not reach the template's text,
        // while the rule is taken over from it.
        const ValuePtr value = section->CreateValue(name, source->m_Text);
        value->m_ValidationRule = source->m_ValidationRule;
        value->m_ExtendedAttributes = source->m_ExtendedAttributes;
    }
    return ConstSectionPtr(section.Get());
}

} // namespace VorskConfig
