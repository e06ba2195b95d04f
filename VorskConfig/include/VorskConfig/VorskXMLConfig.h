#pragma once
// The XML configuration: one configuration of the system as a tree of
// sections and values (the values tree) over a tree of definitions (the
// definitions tree).
//
// Sections and values are reached by configuration paths: "/", then the
// unique ID of every section from the root down, each followed by "/"
// (/X/S/7/); a value is its section's path and its name (/X/S/Name). A
// values section may inherit from a default section (its definition):
// values it does not hold are read from there, and a write access copies
// them in first. Every change made through a section is recorded in that
// section, so the whole configuration can list its pending changes, undo
// them newest first (RollbackModifications) or accept them
// (CommitModifications). Values check the texts assigned to them with
// their validation rules.
//
// Configurations, sections and values are counted; only the counts are
// atomic. Callers let one thread at a time use one configuration, reads
// included (a read through a section may copy an inherited value in).
//
// Failures are the nested exception classes below, rooted in
// XMLConfigException, which does not derive from VorskConfig::
// ConfigException. Their copies (copy constructor, Copy, Throw) keep the
// text only. Texts name the section or value by its configuration path;
// catalogue messages (module "VORSKCONFIG") are used for rejected values
// and the version check.

#include <VorskConfig/VorskConfigExport.h>

#include <VorskXML/VorskXMLValidationRule.h>

#include <VorskCharset/VorskCharsetID.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <vector>

namespace Vorsk {
class DateTime;
}

namespace VorskXML {
class DOMTree;
class DOMTreeNode;
} // namespace VorskXML

namespace VorskConfig {

// The link from values to the section that records their changes.
struct SectionOwnerLink;

class VORSKCONFIG_EXPORT XMLConfig : public Vorsk::RefCounted {
public:
    VORSK_DECLARE_EXCEPTION(XMLConfigException, Vorsk::Exception);
    // The documents are invalid, or the stored version differs from the
    // definitions' version.
    VORSK_DECLARE_EXCEPTION(InvalidConfigException, XMLConfigException);
    VORSK_DECLARE_EXCEPTION(CannotFindSectionException, XMLConfigException);
    VORSK_DECLARE_EXCEPTION(CannotFindValueException, XMLConfigException);
    // A text its value's rule rejects.
    VORSK_DECLARE_EXCEPTION(InvalidValueException, XMLConfigException);
    VORSK_DECLARE_EXCEPTION(SectionAlreadyExistsException, XMLConfigException);
    // A text that cannot be read as the type asked for.
    VORSK_DECLARE_EXCEPTION(InvalidConversionException, XMLConfigException);

    class Section;
    class Value;
    struct XMLConfigModification;

    using SectionPtr = Vorsk::SmartPtr<Section>;
    using ConstSectionPtr = Vorsk::SmartPtrToConst<Section>;
    using ValuePtr = Vorsk::SmartPtr<Value>;
    using ConstValuePtr = Vorsk::SmartPtrToConst<Value>;
    using RulePtr = Vorsk::SmartPtr<VorskXML::XMLValidationRule>;
    // Ordered by UTF-16 code units.
    using SectionMap = std::map<std::u16string, SectionPtr>;
    using ValueMap = std::map<std::u16string, ValuePtr>;
    using AttributeMap = std::map<std::u16string, std::u16string>;
    using ModificationList = std::list<XMLConfigModification>;

    enum ModificationType : std::int32_t {
        SECTION_CREATED = 1,
        SECTION_REMOVED = 2,
        VALUE_CREATED = 3,
        VALUE_UPDATED = 4,
        VALUE_REMOVED = 5,
    };

    // The tree an operation works on.
    enum SectionType : std::int32_t { SECTION_TYPE_VALUES = 0, SECTION_TYPE_DEFAULTS = 1 };

    // An empty configuration: the values root is a section of type
    // "Config" at the path "/" with the given unique ID; the definitions
    // root is empty.
    XMLConfig();
    explicit XMLConfig(const std::u16string& name);
    // A configuration read from a values document (the children of the
    // tree's root, or of the node), with default sections attached as far as
    // definitions exist (none here) and everything committed. Problems of
    // the document are only logged.
    explicit XMLConfig(const VorskXML::DOMTree& tree);
    explicit XMLConfig(const VorskXML::DOMTreeNode& node);
    // Commits the pending changes, then releases the trees.
    ~XMLConfig() override;

    XMLConfig(const XMLConfig&) = delete;
    XMLConfig& operator=(const XMLConfig&) = delete;

    const SectionPtr& Root() const { return m_Root; }
    const SectionPtr& DefaultsRoot() const { return m_DefaultsRoot; }

    // ---- Lookups by configuration path (a section path's final "/" may be
    // left out) ----

    // The section of the values tree; CannotFindSectionException (text: the
    // path) when there is none.
    SectionPtr GetSection(const std::u16string& path) const;
    // The values tree's section, else the definitions tree's.
    ConstSectionPtr GetConstSection(const std::u16string& path) const;
    bool SectionExists(const std::u16string& path) const;
    // The value in the values tree (an inherited value is copied into its
    // section on the way), else the definition; CannotFindValueException.
    ConstValuePtr GetConstValue(const std::u16string& path) const;
    // The value in the values tree; else, when the definitions declare it,
    // created in its values section with the definition's text, rule and
    // attributes; CannotFindValueException otherwise.
    ValuePtr GetValue(const std::u16string& path) const;
    bool ValueExists(const std::u16string& path, bool alsoDefinitions) const;
    // The default instances registered at a definitions level path; else a
    // new section (the caller's, in neither tree) holding the values of the
    // definition at that path with their default texts and rules;
    // CannotFindSectionException when neither exists.
    ConstSectionPtr GetConstInstancesSection(const std::u16string& path) const;

    // Empties both roots (their values and subsections) and the registry of
    // default instances.
    void Clear();
    // Problems met while reading, one line each.
    const std::u16string& GetErrorLog() const { return m_ErrorLog; }

    // The values tree's pending changes (the root's records first).
    void GetModifications(ModificationList& modifications) const;
    void CommitModifications();
    void RollbackModifications();
    // True when the values root holds neither values nor subsections.
    bool Empty() const;

    // Clears the accessed flag of every value of the values tree.
    void ResetAccessedFlags();

    // False for an empty name and for a name holding '\', '/', ':' or ';'.
    static bool ValidateName(const std::u16string& name);

    // The charset of the saved text: always 1201 (UTF-16LE).
    Vorsk::CHARSET GetCharset() const { return m_Charset; }
    const std::u16string& GetVersion() const { return m_Version; }
    void SetVersion(const std::u16string& version) { m_Version = version; }
    const std::u16string& GetDefaultsVersion() const { return m_DefaultsVersion; }

protected:
    static const Vorsk::CHARSET DEFAULT_CONFIG_CHARSET;
    static const std::u16string SLASH_WSTRING; // "/"

    // What the reader takes from one element.
    struct InfoNode {
        bool IsSection = false;
        bool IsSequence = false;
        bool IsValueSequence = false;
        std::u16string Type;     // the element name
        std::u16string UniqueID; // the key it is stored under
        std::u16string Text;     // the value text, trimmed
        std::u16string Path;     // the level's path, ending in "/"
    };

    // Reads the child elements of `node` (and below) as a values or a
    // definitions document. The "Config" flag and the instance path are
    // seen by an element, its descendants and its later siblings. Works
    // without recursion.
    void ParseXMLTree(const std::u16string& path, const VorskXML::DOMTreeNode& node, SectionType type,
                      bool configSeen, const std::u16string& instancePath);
    // Adds one element to the tree of `type`.
    void AddToConfig(const InfoNode& info, const VorskXML::DOMTreeNode* element, SectionType type);
    bool FindSection(const std::u16string& name, const std::u16string& basePath, SectionPtr& section,
                     SectionType type) const;
    bool FindSubSection(const SectionPtr& start, const std::u16string& relativePath, SectionPtr& section) const;
    bool FindValue(const std::u16string& name, const std::u16string& path, ValuePtr& value, SectionType type) const;
    // The registry of default instances, read from a definitions document.
    void AddDefaultInstance(const InfoNode& info);
    void AddDefaultInstanceSection(const InfoNode& info, const std::u16string& instancePath,
                                   const std::u16string& type);
    void AddDefaultInstanceValue(const InfoNode& info, const std::u16string& instancePath);
    // Links every values section below `section` to its definition and
    // gives its values their definitions' rules and attributes; a stored
    // value its rule rejects throws InvalidValueException. Works without
    // recursion.
    void AttachDefaultSections(const SectionPtr& section) const;
    // Reads a values document from the tree root, attaches, commits.
    void LoadValues(const VorskXML::DOMTreeNode& node);
    // After the values root took the definitions root's unique ID: every
    // path and definition path of the values tree built again from it.
    void RebuildPaths();

    SectionPtr m_Root;
    SectionPtr m_DefaultsRoot;
    SectionMap m_DefaultInstances;
    Vorsk::CHARSET m_Charset = DEFAULT_CONFIG_CHARSET;
    std::string m_DefaultFile;
    std::u16string m_NameSpace;
    std::u16string m_ErrorLog;
    std::u16string m_Version;
    std::u16string m_DefaultsVersion;
};

using XMLConfigPtr = Vorsk::SmartPtr<XMLConfig>;

// One recorded change of a section.
struct VORSKCONFIG_EXPORT XMLConfig::XMLConfigModification {
    ModificationType Type = SECTION_CREATED;
    // The value's name, or the subsection's unique ID.
    std::u16string Name;
    // Where the change happened, in the form its recording operation uses.
    std::u16string Path;
    // The created or removed subsection.
    SectionPtr Section;
    // The removed value, or the value's state before a change.
    ValuePtr Value;
};

// One named setting of a section. Typed reads set the accessed flag and
// parse the text (InvalidConversionException with the text
// Path + Name + "::" + text when it is not of the type); typed assignments
// form the text, normalise and test it with the rule (InvalidValueException,
// nothing changed, when the rule rejects it), record the old state in the
// owning section unless it is new, count the change in the owner's
// InternalID, and store the text. A value whose owning section is gone, or
// that has left its section's map, still validates and changes its own
// text, and records nothing.
class VORSKCONFIG_EXPORT XMLConfig::Value : public Vorsk::RefCounted {
public:
    // `owner` is the section that records this value's changes (or null).
    Value(const std::u16string& name, const std::u16string& path, const std::u16string& text, Section* owner);
    // Copies share the rule and keep the owner.
    Value(const Value& other);
    Value& operator=(const Value& other);
    ~Value() override;

    const std::u16string& Name() const { return m_Name; }
    // The owning section's path: its Path + UniqueID + "/".
    const std::u16string& Path() const { return m_Path; }
    // The text, without marking the value as accessed.
    const std::u16string& WSValue() const { return m_Text; }
    bool Accessed() const { return m_Accessed; }
    void Accessed(bool accessed) const { m_Accessed = accessed; }
    // Marks the value as accessed; true when its text is empty.
    bool IsEmpty() const;

    const RulePtr& ValidationRule() const { return m_ValidationRule; }
    void ValidationRule(const RulePtr& rule) { m_ValidationRule = rule; }
    const AttributeMap& ExtendedAttributes() const { return m_ExtendedAttributes; }
    AttributeMap& ExtendedAttributes() { return m_ExtendedAttributes; }
    // The value's own attribute; false (and `text` unchanged) when absent.
    bool GetExtendedAttribute(const std::u16string& name, std::u16string& text) const;
    // The section that records this value's changes; null once it is gone.
    Section* Owner() const;

    // Name, path and text equal (rule, flag, owner and attributes aside).
    bool operator==(const Value& other) const;
    bool operator!=(const Value& other) const { return !(*this == other); }

    // As the 32-bit wcstol reads the whole text.
    std::int32_t AsInt() const;
    // As the 32-bit wcstoul: a '-' negates modulo 2^32.
    std::uint32_t AsUInt() const;
    // The low 16 bits of AsUInt's number.
    std::uint16_t AsUShort() const;
    double AsDouble() const;
    // A whole unsigned number (not 0: true), or "true"/"false" in any case.
    bool AsBool() const;
    // The text (as UTF-8) parsed with the narrow format (empty: free form).
    Vorsk::DateTime AsDateTime(const std::string& format) const;
    // The text as UTF-8.
    std::string AsString() const;
    std::u16string AsWString() const;

    // Decimal text.
    Value& operator=(std::int32_t value);
    Value& operator=(std::uint32_t value);
    Value& operator=(std::uint16_t value);
    // printf's "%g" in the C locale.
    Value& operator=(double value);
    // "true" or "false".
    Value& operator=(bool value);
    // Local time in the date-time's default wide format.
    Value& operator=(const Vorsk::DateTime& value);
    Value& operator=(const std::u16string& value);
    Value& operator=(const char16_t* value);
    // UTF-8.
    Value& operator=(const std::string& value);
    // Windows-1252.
    Value& operator=(const char* value);

private:
    friend class Section;
    friend class XMLConfig;

    // Called when the value leaves its section's map (removed, or replaced
    // or dropped by a rollback): from then on it records nothing there, so
    // a reference held elsewhere cannot change what a later rollback does.
    void Detach();
    // The steps every assignment shares; `numeric` tells which message a
    // rejected text gets.
    Value& Assign(std::u16string text, bool numeric);
    [[noreturn]] void ThrowInvalidConversion() const;

    std::u16string m_Name;
    std::u16string m_Path;
    std::u16string m_Text;
    mutable bool m_Accessed = false;
    RulePtr m_ValidationRule;
    // Shared with the owning section, which clears it when it goes.
    Vorsk::SmartPtr<SectionOwnerLink> m_Owner;
    AttributeMap m_ExtendedAttributes;
};

// One node of a configuration tree.
class VORSKCONFIG_EXPORT XMLConfig::Section : public Vorsk::RefCounted {
public:
    friend class XMLConfig;

    // All texts empty, no default section, new.
    Section();
    // IsSequence is set when the unique ID differs from the type.
    Section(const std::u16string& uniqueID, const std::u16string& type, const std::u16string& path,
            const std::u16string& defaultPath);
    // Copies every field; values, subsections and the default section are
    // shared with the source. The copy records its own values' changes
    // only for the values it creates itself.
    Section(const Section& other);
    Section& operator=(const Section& other);
    // Releases the subtree without recursion, and unlinks the values this
    // section owns, so that they never write through it again.
    ~Section() override;

    const std::u16string& UniqueID() const { return m_UniqueID; }
    const std::u16string& Type() const { return m_Type; }
    // The parent's full path, ending in "/".
    const std::u16string& Path() const { return m_Path; }
    const std::u16string& DefaultPath() const { return m_DefaultPath; }
    const std::u16string& GetDefaultPath() const { return m_DefaultPath; }
    std::uint32_t InternalID() const { return m_InternalID; }
    bool IsSequence() const { return m_IsSequence; }
    void IsSequence(bool sequence) { m_IsSequence = sequence; }
    bool IsValueSequence() const { return m_IsValueSequence; }
    void IsValueSequence(bool valueSequence) { m_IsValueSequence = valueSequence; }
    bool IsNew() const { return m_IsNew; }

    const SectionMap& Subsections() const { return m_Subsections; }
    const ValueMap& Values() const { return m_Values; }
    const SectionMap& DefaultInstances() const { return m_DefaultInstances; }
    void DefaultInstances(const SectionMap& instances) { m_DefaultInstances = instances; }
    const ConstSectionPtr& DefaultSection() const { return m_DefaultSection; }
    void DefaultSection(const ConstSectionPtr& section) { m_DefaultSection = section; }
    void DefaultPath(const std::u16string& path) { m_DefaultPath = path; }
    const AttributeMap& ExtendedAttributes() const { return m_ExtendedAttributes; }
    AttributeMap& ExtendedAttributes() { return m_ExtendedAttributes; }
    const ModificationList& Modifications() const { return m_Modifications; }

    // Own values, then (when `searchDefault`) the default-section chain.
    bool ValueExists(const std::u16string& name, bool searchDefault) const;
    // Own subsections only.
    bool SectionExists(const std::u16string& id) const;
    // The own value, else the default chain's; copies nothing.
    ConstValuePtr GetConstValue(const std::u16string& name) const;
    // The own value, else a copy of the default chain's added to this
    // section (no record in a committed section).
    ValuePtr GetValue(const std::u16string& name);
    SectionPtr GetSection(const std::u16string& id) const;
    ConstSectionPtr GetConstSection(const std::u16string& id) const;
    // Appends the subsections' IDs (with a non-empty filter, those of that
    // type only), in ID order.
    void EnumSections(std::vector<std::u16string>& ids, const std::u16string& type = std::u16string()) const;
    // Appends the own value names; with a default section (and not a value
    // sequence) the default chain's too, sorted, each once.
    void EnumValues(std::vector<std::u16string>& names) const;

    // Creates a value (not validated); a name already present returns the
    // value present.
    ValuePtr CreateValue(const std::u16string& name, const std::u16string& text);
    // Creates the value with an empty text, then assigns as the value's
    // typed assignment does; when that fails the value stays, empty.
    ValuePtr CreateValue(const std::u16string& name, std::int32_t value);
    ValuePtr CreateValue(const std::u16string& name, std::uint32_t value);
    ValuePtr CreateValue(const std::u16string& name, std::uint16_t value);
    ValuePtr CreateValue(const std::u16string& name, double value);
    ValuePtr CreateValue(const std::u16string& name, bool value);
    ValuePtr CreateValue(const std::u16string& name, const Vorsk::DateTime& value);
    ValuePtr CreateValue(const std::u16string& name, const std::string& value);
    ValuePtr CreateValue(const std::u16string& name, const char* value);
    ValuePtr CreateValue(const std::u16string& name, const char16_t* value);
    void RemoveValue(const std::u16string& name);
    // A type that is empty makes the type the ID (and no sequence).
    SectionPtr CreateSection(const std::u16string& id, const std::u16string& type);
    void RemoveSection(const std::u16string& id);

    // Own attribute, else the default section's own one.
    bool GetExtendedAttribute(const std::u16string& name, std::u16string& text) const;

    // Appends this section's records, then its subsections' (ID order).
    void GetModifications(ModificationList& modifications) const;
    // Forgets the records of the subtree; every section of it is no
    // longer new.
    void CommitModifications();
    // Undoes the records of the subtree, newest first in each section
    // (records whose entry is gone are skipped), and forgets them.
    void RollbackModifications();

    // Same object, or equal IDs, values and subsections (recursively).
    bool operator==(const Section& other) const;
    bool operator!=(const Section& other) const { return !(*this == other); }

private:
    friend class Value;
    friend VORSKCONFIG_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, Section& section);

    // Path + UniqueID, without a final "/".
    std::u16string FullPath() const;
    void AddRecord(ModificationType type, const std::u16string& name, const std::u16string& path,
                   const SectionPtr& section, const ValuePtr& value);
    template <class T>
    ValuePtr CreateTypedValue(const std::u16string& name, const T& value);
    void CheckForDefaultInstances(Section& created) const;
    void CopySection(Section& target, const Section& source) const;
    // Undoes this section's own records.
    void UndoRecords();
    // The value of the default chain for a name; null when none.
    const Value* FindDefaultValue(const std::u16string& name) const;

    std::u16string m_UniqueID;
    std::u16string m_Type;
    std::u16string m_Path;
    std::u16string m_DefaultPath;
    SectionMap m_Subsections;
    SectionMap m_DefaultInstances;
    ValueMap m_Values;
    ConstSectionPtr m_DefaultSection;
    bool m_IsSequence = false;
    bool m_IsValueSequence = false;
    ModificationList m_Modifications;
    std::uint32_t m_InternalID = 0;
    bool m_IsNew = true;
    AttributeMap m_ExtendedAttributes;
    Vorsk::SmartPtr<SectionOwnerLink> m_OwnerLink;
};

} // namespace VorskConfig
