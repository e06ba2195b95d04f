#include <VorskConfig/VorskXMLConfig.h>

#include "VorskSectionOwnerLink.h"

#include <algorithm>
#include <utility>

namespace VorskConfig {

namespace SectionDetail {

// Erases every record of a list that has this name and path.
void EraseRecords(XMLConfig::ModificationList& records, const std::u16string& name, const std::u16string& path)
{
    records.remove_if([&](const XMLConfig::XMLConfigModification& record) {
        return record.Name == name && record.Path == path;
    });
}

} // namespace SectionDetail

// ---- Construction ---------------------------------------------------------------------

XMLConfig::Section::Section() : m_OwnerLink(new SectionOwnerLink(this)) {}

XMLConfig::Section::Section(const std::u16string& uniqueID, const std::u16string& type, const std::u16string& path,
                            const std::u16string& defaultPath)
    : m_UniqueID(uniqueID), m_Type(type), m_Path(path), m_DefaultPath(defaultPath), m_IsSequence(uniqueID != type),
      m_OwnerLink(new SectionOwnerLink(this))
{
}

XMLConfig::Section::Section(const Section& other)
    : Vorsk::RefCounted(other), m_UniqueID(other.m_UniqueID), m_Type(other.m_Type), m_Path(other.m_Path),
      m_DefaultPath(other.m_DefaultPath), m_Subsections(other.m_Subsections),
      m_DefaultInstances(other.m_DefaultInstances), m_Values(other.m_Values),
      m_DefaultSection(other.m_DefaultSection), m_IsSequence(other.m_IsSequence),
      m_IsValueSequence(other.m_IsValueSequence), m_Modifications(other.m_Modifications),
      m_InternalID(other.m_InternalID), m_IsNew(other.m_IsNew), m_ExtendedAttributes(other.m_ExtendedAttributes),
      m_OwnerLink(new SectionOwnerLink(this))
{
}

XMLConfig::Section& XMLConfig::Section::operator=(const Section& other)
{
    if (this != &other) {
        m_UniqueID = other.m_UniqueID;
        m_Type = other.m_Type;
        m_Path = other.m_Path;
        m_DefaultPath = other.m_DefaultPath;
        m_Subsections = other.m_Subsections;
        m_DefaultInstances = other.m_DefaultInstances;
        m_Values = other.m_Values;
        m_DefaultSection = other.m_DefaultSection;
        m_IsSequence = other.m_IsSequence;
        m_IsValueSequence = other.m_IsValueSequence;
        m_Modifications = other.m_Modifications;
        m_InternalID = other.m_InternalID;
        m_IsNew = other.m_IsNew;
        m_ExtendedAttributes = other.m_ExtendedAttributes;
    }
    return *this;
}

XMLConfig::Section::~Section()
{
    // Values held elsewhere never record into this section again.
    m_OwnerLink->section = nullptr;
    // A subsection whose last holder is this walk hands its own subsections
    // to the walk before it goes: no destructor runs over a whole subtree.
    std::vector<SectionPtr> pending;
    for (auto& [id, section] : m_Subsections)
        pending.push_back(std::move(section));
    m_Subsections.clear();
    while (!pending.empty()) {
        SectionPtr section = std::move(pending.back());
        pending.pop_back();
        if (section->NbRef() == 1) {
            for (auto& [id, child] : section->m_Subsections)
                pending.push_back(std::move(child));
            section->m_Subsections.clear();
        }
    }
}

std::u16string XMLConfig::Section::FullPath() const { return m_Path + m_UniqueID; }

void XMLConfig::Section::AddRecord(ModificationType type, const std::u16string& name, const std::u16string& path,
                                   const SectionPtr& section, const ValuePtr& value)
{
    m_Modifications.push_back(XMLConfigModification{type, name, path, section, value});
}

// ---- Lookups ---------------------------------------------------------------------------

bool XMLConfig::Section::ValueExists(const std::u16string& name, bool searchDefault) const
{
    for (const Section* section = this; section != nullptr; section = section->m_DefaultSection.Get()) {
        if (section->m_Values.count(name) != 0)
            return true;
        if (!searchDefault)
            return false;
    }
    return false;
}

bool XMLConfig::Section::SectionExists(const std::u16string& id) const { return m_Subsections.count(id) != 0; }

const XMLConfig::Value* XMLConfig::Section::FindDefaultValue(const std::u16string& name) const
{
    for (const Section* section = m_DefaultSection.Get(); section != nullptr;
         section = section->m_DefaultSection.Get()) {
        const auto found = section->m_Values.find(name);
        if (found != section->m_Values.end())
            return found->second.Get();
    }
    return nullptr;
}

XMLConfig::ConstValuePtr XMLConfig::Section::GetConstValue(const std::u16string& name) const
{
    // The chain is walked without recursion; a failure names the last
    // section searched.
    const Section* section = this;
    for (;;) {
        const auto found = section->m_Values.find(name);
        if (found != section->m_Values.end())
            return ConstValuePtr(found->second.Get());
        if (!section->m_DefaultSection)
            throw CannotFindValueException(section->FullPath() + u"/" + name);
        section = section->m_DefaultSection.Get();
    }
}

XMLConfig::ValuePtr XMLConfig::Section::GetValue(const std::u16string& name)
{
    const auto found = m_Values.find(name);
    if (found != m_Values.end())
        return found->second;
    if (!m_DefaultSection)
        throw CannotFindValueException(FullPath() + u"/" + name);
    const ConstValuePtr inherited = m_DefaultSection->GetConstValue(name);
    const std::size_t records = m_Modifications.size();
    ValuePtr copy = CreateValue(name, inherited->WSValue());
    copy->ValidationRule(inherited->ValidationRule());
    copy->ExtendedAttributes() = inherited->ExtendedAttributes();
    // A value copied in on access is no change: its creation record goes.
    // (When the name had been removed since the commit, the record that
    // restores the removed value on rollback stays.)
    if (!m_IsNew && m_Modifications.size() > records && m_Modifications.back().Type == VALUE_CREATED &&
        m_Modifications.back().Name == name && m_Modifications.back().Path == FullPath())
        m_Modifications.pop_back();
    return copy;
}

XMLConfig::SectionPtr XMLConfig::Section::GetSection(const std::u16string& id) const
{
    const auto found = m_Subsections.find(id);
    if (found == m_Subsections.end())
        throw CannotFindSectionException(FullPath() + u"/" + id);
    return found->second;
}

XMLConfig::ConstSectionPtr XMLConfig::Section::GetConstSection(const std::u16string& id) const
{
    return ConstSectionPtr(GetSection(id).Get());
}

void XMLConfig::Section::EnumSections(std::vector<std::u16string>& ids, const std::u16string& type) const
{
    for (const auto& [id, section] : m_Subsections) {
        if (type.empty() || section->m_Type == type)
            ids.push_back(id);
    }
}

void XMLConfig::Section::EnumValues(std::vector<std::u16string>& names) const
{
    const std::size_t start = names.size();
    for (const auto& [name, value] : m_Values)
        names.push_back(name);
    if (!m_DefaultSection || m_IsValueSequence)
        return;
    m_DefaultSection->EnumValues(names);
    std::sort(names.begin() + static_cast<std::ptrdiff_t>(start), names.end());
    names.erase(std::unique(names.begin() + static_cast<std::ptrdiff_t>(start), names.end()), names.end());
}

bool XMLConfig::Section::GetExtendedAttribute(const std::u16string& name, std::u16string& text) const
{
    auto found = m_ExtendedAttributes.find(name);
    if (found == m_ExtendedAttributes.end()) {
        if (!m_DefaultSection)
            return false;
        found = m_DefaultSection->m_ExtendedAttributes.find(name);
        if (found == m_DefaultSection->m_ExtendedAttributes.end())
            return false;
    }
    text = found->second;
    return true;
}

// ---- Changes ---------------------------------------------------------------------------

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, const std::u16string& text)
{
    const std::u16string fullPath = FullPath();
    const auto present = m_Values.find(name);
    if (present != m_Values.end()) {
        // Nothing is created, so nothing is recorded: a creation record
        // would make a rollback erase the value already there.
        ++m_InternalID;
        return present->second;
    }
    if (!m_IsNew) {
        // A value removed and created again rolls back to its removed text.
        const auto removed = std::find_if(m_Modifications.begin(), m_Modifications.end(), [&](const auto& record) {
            return record.Type == VALUE_REMOVED && record.Name == name && record.Path == fullPath;
        });
        if (removed != m_Modifications.end()) {
            const ValuePtr before = removed->Value ? ValuePtr(new Value(*removed->Value))
                                                   : ValuePtr(new Value(name, fullPath + u"/", u"", this));
            m_Modifications.erase(removed);
            AddRecord(VALUE_UPDATED, name, fullPath, SectionPtr(), before);
        } else {
            AddRecord(VALUE_CREATED, name, fullPath, SectionPtr(), ValuePtr());
        }
    }
    ++m_InternalID;
    ValuePtr value(new Value(name, fullPath + u"/", text, this));
    if (const Value* inherited = FindDefaultValue(name)) {
        value->m_ValidationRule = inherited->m_ValidationRule;
        value->m_ExtendedAttributes = inherited->m_ExtendedAttributes;
    }
    m_Values.emplace(name, value);
    return value;
}

template <class T>
XMLConfig::ValuePtr XMLConfig::Section::CreateTypedValue(const std::u16string& name, const T& typed)
{
    ValuePtr value = CreateValue(name, std::u16string());
    *value = typed;
    return value;
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, std::int32_t value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, std::uint32_t value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, std::uint16_t value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, double value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, bool value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, const Vorsk::DateTime& value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, const std::string& value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, const char* value)
{
    return CreateTypedValue(name, value);
}

XMLConfig::ValuePtr XMLConfig::Section::CreateValue(const std::u16string& name, const char16_t* value)
{
    return CreateTypedValue(name, value);
}

void XMLConfig::Section::RemoveValue(const std::u16string& name)
{
    const auto found = m_Values.find(name);
    if (found == m_Values.end())
        throw CannotFindValueException(FullPath() + u"/" + name);
    if (!m_IsNew) {
        // The removal replaces the value's update records; it carries the
        // state the oldest of them kept (the committed one), else a copy of
        // the value as it is now (later changes through a reference held
        // elsewhere do not reach what a rollback brings back).
        ValuePtr removed(new Value(*found->second));
        const std::u16string& valuePath = found->second->m_Path;
        for (const auto& record : m_Modifications) {
            if (record.Type == VALUE_UPDATED && record.Name == name && record.Path == valuePath && record.Value) {
                removed = record.Value;
                break;
            }
        }
        SectionDetail::EraseRecords(m_Modifications, name, valuePath);
        AddRecord(VALUE_REMOVED, name, FullPath(), SectionPtr(), removed);
    }
    ++m_InternalID;
    found->second->Detach();
    m_Values.erase(found);
}

XMLConfig::SectionPtr XMLConfig::Section::CreateSection(const std::u16string& id, const std::u16string& type)
{
    if (m_Subsections.count(id) != 0)
        throw SectionAlreadyExistsException(FullPath() + u"/" + id);
    SectionPtr created(new Section(id, type.empty() ? id : type, FullPath() + u"/", std::u16string()));
    created->m_IsSequence = !type.empty();
    // An instance of a sequence inherits from the definition named after
    // its type, any other section from the one of its own name.
    if (m_DefaultSection && m_DefaultSection->SectionExists(created->m_Type))
        created->m_DefaultSection = m_DefaultSection->GetConstSection(created->m_Type);
    if (!m_DefaultPath.empty())
        created->m_DefaultPath = m_DefaultPath + created->m_Type + u"/";
    CheckForDefaultInstances(*created);
    AddRecord(SECTION_CREATED, id, created->m_Path, created, ValuePtr());
    ++m_InternalID;
    m_Subsections.emplace(id, created);
    return created;
}

void XMLConfig::Section::RemoveSection(const std::u16string& id)
{
    const auto found = m_Subsections.find(id);
    if (found == m_Subsections.end())
        throw CannotFindSectionException(FullPath() + u"/" + id);
    const SectionPtr child = found->second;
    if (child->m_IsNew) {
        // Created since the last commit: forget its creation (a removal of
        // an earlier section of that ID stays).
        m_Modifications.remove_if([&](const XMLConfigModification& record) {
            return record.Type == SECTION_CREATED && record.Name == child->m_UniqueID && record.Path == child->m_Path;
        });
    } else {
        child->RollbackModifications();
        AddRecord(SECTION_REMOVED, child->m_UniqueID, child->m_Path, child, ValuePtr());
    }
    ++m_InternalID;
    m_Subsections.erase(found);
}

// ---- Default instances -----------------------------------------------------------------

void XMLConfig::Section::CheckForDefaultInstances(Section& created) const
{
    for (const auto& [path, holder] : m_DefaultInstances)
        created.m_DefaultInstances.emplace(path, holder);
    const auto templates = created.m_DefaultInstances.find(created.m_DefaultPath);
    if (templates != created.m_DefaultInstances.end()) {
        const SectionPtr holder = templates->second;
        for (const auto& [id, instance] : holder->m_Subsections) {
            if (!created.SectionExists(id))
                created.CreateSection(id, instance->m_Type);
            const SectionPtr child = created.GetSection(id);
            if (created.m_DefaultSection && created.m_DefaultSection->SectionExists(instance->m_Type))
                child->m_DefaultSection = created.m_DefaultSection->GetConstSection(instance->m_Type);
            CopySection(*child, *instance);
        }
    }
    // Copy, as checking a child may add children to `created`.
    std::vector<SectionPtr> children;
    for (const auto& [id, child] : created.m_Subsections)
        children.push_back(child);
    for (const SectionPtr& child : children)
        created.CheckForDefaultInstances(*child);
}

void XMLConfig::Section::CopySection(Section& target, const Section& source) const
{
    target.m_IsValueSequence = source.m_IsValueSequence;
    for (const auto& [name, value] : source.m_Values) {
        if (target.m_Values.count(name) != 0)
            continue;
        const ValuePtr copy = target.CreateValue(name, value->m_Text);
        // The copy keeps the rule its definition gave it when the template
        // value has none: values made from default instances are checked.
        if (value->m_ValidationRule)
            copy->m_ValidationRule = value->m_ValidationRule;
        for (const auto& [attribute, text] : value->m_ExtendedAttributes)
            copy->m_ExtendedAttributes[attribute] = text;
    }
    for (const auto& [id, section] : source.m_Subsections) {
        const SectionPtr child = target.CreateSection(id, section->m_IsSequence ? section->m_Type : std::u16string());
        if (target.m_DefaultSection && target.m_DefaultSection->SectionExists(section->m_Type))
            child->m_DefaultSection = target.m_DefaultSection->GetConstSection(section->m_Type);
        CopySection(*child, *section);
    }
}

// ---- Records ---------------------------------------------------------------------------

void XMLConfig::Section::GetModifications(ModificationList& modifications) const
{
    // Pre-order: a section's records, then its subsections' in ID order.
    std::vector<const Section*> pending{this};
    while (!pending.empty()) {
        const Section* section = pending.back();
        pending.pop_back();
        modifications.insert(modifications.end(), section->m_Modifications.begin(), section->m_Modifications.end());
        for (auto child = section->m_Subsections.rbegin(); child != section->m_Subsections.rend(); ++child)
            pending.push_back(child->second.Get());
    }
}

void XMLConfig::Section::CommitModifications()
{
    std::vector<Section*> pending{this};
    while (!pending.empty()) {
        Section* section = pending.back();
        pending.pop_back();
        section->m_Modifications.clear();
        section->m_IsNew = false;
        for (auto& [id, child] : section->m_Subsections)
            pending.push_back(child.Get());
    }
}

void XMLConfig::Section::UndoRecords()
{
    // Newest first; a record whose entry is gone is skipped.
    for (auto record = m_Modifications.rbegin(); record != m_Modifications.rend(); ++record) {
        switch (record->Type) {
        case SECTION_CREATED:
            m_Subsections.erase(record->Name);
            break;
        case SECTION_REMOVED:
            if (record->Section)
                m_Subsections.emplace(record->Name, record->Section);
            break;
        case VALUE_CREATED: {
            const auto found = m_Values.find(record->Name);
            if (found != m_Values.end()) {
                found->second->Detach();
                m_Values.erase(found);
            }
            break;
        }
        case VALUE_UPDATED: {
            const auto found = m_Values.find(record->Name);
            if (found != m_Values.end() && record->Value) {
                found->second->Detach();
                found->second = record->Value;
            }
            break;
        }
        case VALUE_REMOVED:
            if (record->Value)
                m_Values.emplace(record->Name, record->Value);
            break;
        }
    }
    m_Modifications.clear();
}

void XMLConfig::Section::RollbackModifications()
{
    std::vector<Section*> pending{this};
    // The subsections held while the walk is under way.
    std::vector<SectionPtr> held;
    while (!pending.empty()) {
        Section* section = pending.back();
        pending.pop_back();
        section->UndoRecords();
        for (auto& [id, child] : section->m_Subsections) {
            held.push_back(child);
            pending.push_back(child.Get());
        }
    }
}

bool XMLConfig::Section::operator==(const Section& other) const
{
    std::vector<std::pair<const Section*, const Section*>> pending{{this, &other}};
    while (!pending.empty()) {
        const auto [a, b] = pending.back();
        pending.pop_back();
        if (a == b)
            continue;
        if (a->m_UniqueID != b->m_UniqueID || a->m_Values.size() != b->m_Values.size() ||
            a->m_Subsections.size() != b->m_Subsections.size())
            return false;
        for (auto i = a->m_Values.begin(), j = b->m_Values.begin(); i != a->m_Values.end(); ++i, ++j) {
            if (*i->second != *j->second)
                return false;
        }
        for (auto i = a->m_Subsections.begin(), j = b->m_Subsections.begin(); i != a->m_Subsections.end(); ++i, ++j)
            pending.emplace_back(i->second.Get(), j->second.Get());
    }
    return true;
}

} // namespace VorskConfig
