// Reading values and definitions documents into the two trees, and the
// lookups by configuration path.

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskXML/VorskDOMTree.h>
#include <VorskXML/VorskXMLFormatRules.h>
#include <VorskXML/VorskXMLRangeRules.h>

#include <VorskCharset/VorskConvert.h>

#include <VorskCore/VorskNumberText.h>

#include <VorskBase/VorskString.h>

#include <limits>

namespace VorskConfig {

namespace ModelDetail {

using Rule = VorskXML::XMLValidationRule;
using Node = VorskXML::DOMTreeNode;

// The attributes of a value definition that describe its rule.
const char16_t* const FACETS[] = {u"default",      u"type",         u"minInclusive", u"minExclusive", u"maxInclusive",
                                  u"maxExclusive", u"minLength",    u"maxLength",    u"enumeration"};

// Tells the rule's own attributes from the others, which AddToConfig keeps as extended attributes
// of the value.
bool IsFacet(const std::u16string& name)
{
    for (const char16_t* facet : FACETS) {
        if (name == facet)
            return true;
    }
    return false;
}

// The non-empty pieces between ';', untrimmed.
std::vector<std::u16string> EnumerationItems(const Node& element)
{
    std::vector<std::u16string> items;
    std::u16string text;
    if (!element.GetAttribute(u"enumeration", text))
        return items;
    std::size_t start = 0;
    // The text "a;;b; " gives "a", "b" and " ": empty pieces vanish, blanks stay. Without any ';'
    // the whole text is one item.
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(u';', start), text.size());
        if (end > start)
            items.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return items;
}

// A bound from the inclusive facet, else the exclusive one, else `none`
// (inclusive).
template <class Number, class Read>
Number Bound(const Node& element, const char16_t* inclusive, const char16_t* exclusive, Number none, bool& isInclusive,
             Read read)
{
    std::u16string text;
    isInclusive = true;
    // The inclusive facet wins when both are present: minInclusive "1" with minExclusive "5" gives
    // a bound of 1, inclusive.
    if (element.GetAttribute(inclusive, text))
        return read(text);
    if (element.GetAttribute(exclusive, text)) {
        isInclusive = false;
        return read(text);
    }
    return none;
}

// Builds the rule for one number type; read turns the facet texts into that type, and a side
// without a facet gets the class's own "no limit" constant.
template <class RuleClass, class Number, class Read>
Rule* NumericRule(const Node& element, Read read)
{
    bool minimumInclusive = true;
    bool maximumInclusive = true;
    const Number minimum = Bound<Number>(element, u"minInclusive", u"minExclusive", RuleClass::NO_MINIMUM,
                                         minimumInclusive, read);
    const Number maximum = Bound<Number>(element, u"maxInclusive", u"maxExclusive", RuleClass::NO_MAXIMUM,
                                         maximumInclusive, read);
    return new RuleClass(minimum, minimumInclusive, maximum, maximumInclusive, EnumerationItems(element));
}

// A length facet: read as wcstol reads it, used as an unsigned number.
std::uint32_t Length(const Node& element, const char16_t* facet, std::uint32_t none)
{
    std::u16string text;
    if (!element.GetAttribute(facet, text))
        return none;
    // The conversion to unsigned wraps a negative number: "-1" becomes 4294967295, the same number
    // that stands for no maximum.
    return static_cast<std::uint32_t>(Vorsk::NumberText::ReadInt32(text));
}

// The rule of a value definition; null for none. An unknown type is
// logged. InvalidEnumValueException passes to the caller.
XMLConfig::RulePtr BuildRule(const Node& element, const std::u16string& where, std::u16string& log)
{
    std::u16string type;
    // A definition without a type, or with an empty one, simply has no rule; this is not logged.
    if (!element.GetAttribute(u"type", type) || type.empty())
        return nullptr;
    namespace NT = Vorsk::NumberText;
    // Without length facets the range is 0 to 4294967295, which leaves only the enumeration to
    // restrict the text.
    if (type == Rule::STRING_TYPE_STRING)
        return new VorskXML::XMLValidationRuleForString(
            Length(element, u"minLength", 0), Length(element, u"maxLength", 4294967295U), EnumerationItems(element));
    if (type == Rule::STRING_TYPE_INT)
        return NumericRule<VorskXML::XMLValidationRuleForInt, std::int32_t>(element, &NT::ReadInt32);
    if (type == Rule::STRING_TYPE_UINT)
        return NumericRule<VorskXML::XMLValidationRuleForUInt, std::uint32_t>(element, &NT::ReadUInt32);
    if (type == Rule::STRING_TYPE_FLOAT)
        return NumericRule<VorskXML::XMLValidationRuleForFloat, double>(element, &NT::ReadDouble);
    if (type == Rule::STRING_TYPE_DATETIME)
        return new VorskXML::XMLValidationRuleForDateTime;
    if (type == Rule::STRING_TYPE_BOOL)
        return new VorskXML::XMLValidationRuleForBoolean;
    if (type == Rule::STRING_TYPE_FILE_PATH)
        return new VorskXML::XMLValidationRuleForFilePath;
    if (type == Rule::STRING_TYPE_URI)
        return new VorskXML::XMLValidationRuleForURI;
    // The minimum length is 1 here and not 0 as for strings, unless the definition says otherwise.
    if (type == Rule::STRING_TYPE_HOSTNAME)
        return new VorskXML::XMLValidationRuleForHostname(Length(element, u"minLength", 1));
    if (type == Rule::STRING_TYPE_CUSTOM) {
        std::u16string expression;
        element.GetAttribute(u"expression", expression);
        return new VorskXML::XMLValidationRuleCustom(expression);
    }
    // Logging instead of throwing lets the rest of the document be read; the value is then created
    // without a rule.
    log += u"Invalid data type specified for : " + where + u" (DataType : " + type + u")\n";
    return nullptr;
}

// The non-empty components of a path.
std::vector<std::u16string> Components(const std::u16string& path)
{
    std::vector<std::u16string> components;
    std::size_t start = 0;
    while (start < path.size()) {
        const std::size_t end = std::min(path.find(u'/', start), path.size());
        if (end > start)
            components.push_back(path.substr(start, end - start));
        start = end + 1;
    }
    return components;
}

} // namespace ModelDetail

namespace MD = ModelDetail;

// ---- Construction from a tree -----------------------------------------------------------

XMLConfig::XMLConfig(const VorskXML::DOMTree& tree) : XMLConfig(*tree.Root()) {}

// Both roots start as plain sections, so that lookups and Clear have a tree to work on even if the
// document contains no Config element.
XMLConfig::XMLConfig(const VorskXML::DOMTreeNode& node) : m_Root(new Section), m_DefaultsRoot(new Section)
{
    LoadValues(node);
}

// Reads a values document and ties it to whatever definitions this object already holds. Attaching
// must follow parsing, because it walks the finished tree, and the commit comes last so that the
// loaded state becomes the one a rollback returns to.
void XMLConfig::LoadValues(const VorskXML::DOMTreeNode& node)
{
    ParseXMLTree(SLASH_WSTRING, node, SECTION_TYPE_VALUES, false, std::u16string());
    AttachDefaultSections(m_Root);
    m_Root->DefaultInstances(m_DefaultInstances);
    m_Root->CommitModifications();
}

// Empties the trees but keeps the two root sections and their names, so pointers to the roots stay
// usable.
void XMLConfig::Clear()
{
    for (const SectionPtr& root : {m_Root, m_DefaultsRoot}) {
        root->m_Subsections.clear();
        root->m_Values.clear();
    }
    m_DefaultInstances.clear();
}

// ---- Reading a document -------------------------------------------------------------------

void XMLConfig::ParseXMLTree(const std::u16string& path, const VorskXML::DOMTreeNode& node, SectionType type,
                             bool configSeen, const std::u16string& instancePath)
{
    // One frame per element whose children are being read; the flag and the
    // instance path change as the frame's children are read and are copied
    // into the frames below.
    struct Frame {
        std::u16string path;
        const VorskXML::DOMTreeNode* node;
        std::size_t next;
        bool configSeen;
        std::u16string instancePath;
    };
    // An explicit stack walks the document in order, a parent before its children, which
    // AddToConfig needs in order to find the parent section.
    std::vector<Frame> stack;
    stack.push_back({path, &node, 0, configSeen, instancePath});
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.node->NodeCount()) {
            stack.pop_back();
            continue;
        }
        // The position is advanced before anything is pushed, so the frame continues with the next
        // sibling when its child's frame is done.
        const VorskXML::DOMTreeNode& element = *frame.node->NodeBegin()[frame.next++];
        InfoNode info;
        info.Type = element.Name();
        // The element name serves as the ID too, until an ID, Name or Instance attribute replaces
        // it.
        info.UniqueID = element.Name();
        info.Path = frame.path;

        // Two notations are told apart. Values documents, and default instances inside
        // definitions, mark a value by its value attribute; plain definitions mark it by default
        // or type.
        const bool instanceSyntax = type == SECTION_TYPE_VALUES || element.AttributeExists(u"Instance") ||
                                    !frame.instancePath.empty();
        if (!instanceSyntax) {
            // In a definition, type alone is enough to make a value, whose text is then empty; an
            // element with neither attribute is a section.
            info.IsSection = !element.GetAttribute(u"default", info.Text);
            if (element.AttributeExists(u"type"))
                info.IsSection = false;
        } else {
            std::u16string flag;
            info.IsValueSequence = element.GetAttribute(u"valuesequence", flag) && flag == u"true";
            info.IsSection = !element.GetAttribute(u"value", info.Text);
            std::u16string instance;
            // Set on the parent's frame, so siblings that follow are read as instances too, and
            // the child frames inherit it.
            if (type == SECTION_TYPE_DEFAULTS && element.GetAttribute(u"Instance", instance) && !instance.empty())
                frame.instancePath = frame.path;
        }
        // Blanks at both ends are removed before the text is stored or checked: " 80 " is kept as
        // "80".
        Vorsk::StripLeadingBlanks(info.Text);
        Vorsk::StripTrailingBlanks(info.Text);

        std::u16string attribute;
        if (info.IsSection) {
            if (element.GetAttribute(u"ID", attribute) && !attribute.empty()) {
                info.UniqueID = attribute;
                info.IsSequence = true;
            }
            if (element.Name() == u"Config") {
                // The flag belongs to the frame and is passed down, so a second Config beside or
                // below the first one ends the load.
                if (frame.configSeen)
                    throw InvalidConfigException(std::u16string());
                if (element.GetAttribute(u"Name", attribute))
                    info.UniqueID = attribute;
                frame.configSeen = true;
                if (type == SECTION_TYPE_VALUES) {
                    // A definitions path that was already given takes precedence over the one
                    // named in the document.
                    if (m_DefaultFile.empty() && element.GetAttribute(u"DefaultFile", attribute))
                        VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, attribute, m_DefaultFile);
                    // The reader reports namespace declarations as the
                    // element's namespace, not among its attributes.
                    if (!element.GetAttribute(u"xmlns", m_NameSpace) && !element.NamespaceURI().empty())
                        m_NameSpace = element.NamespaceURI();
                    element.GetAttribute(u"version", m_Version);
                } else {
                    element.GetAttribute(u"version", m_DefaultsVersion);
                }
            }
            // Any non-empty text sets the flag; its content is not looked at.
            if (element.GetAttribute(u"Sequence", attribute) && !attribute.empty())
                info.IsSequence = true;
        }

        // Elements go one of three ways: inside an instance to the default instances, after Config
        // to the tree, and otherwise nowhere, so elements around Config are passed over.
        if (!frame.instancePath.empty()) {
            std::u16string instance;
            if (info.IsSection && element.GetAttribute(u"Instance", instance)) {
                info.UniqueID = instance;
                // The instance's name becomes the ID while Type keeps the element name, by which
                // the template is found.
                AddDefaultInstance(info);
            } else if (info.IsSection) {
                AddDefaultInstanceSection(info, frame.instancePath, info.IsSequence ? element.Name() : u"");
            } else {
                AddDefaultInstanceValue(info, frame.instancePath);
            }
        } else if (frame.configSeen) {
            // A bad enumeration in one definition is logged and reading goes on. The rule is built
            // before the value is created, so that value is absent from the tree.
            try {
                AddToConfig(info, &element, type);
            } catch (const VorskXML::XMLValidationRule::InvalidEnumValueException& error) {
                const std::u16string& text = error.What();
                // Only the part after the first ':' of the message is kept, as the log line
                // supplies its own beginning; a message without one is used whole.
                const std::size_t colon = text.find(u':');
                m_ErrorLog += u"Invalid enumeration value for : " + info.Path + info.UniqueID +
                              (colon == std::u16string::npos ? text : text.substr(colon + 1)) + u"\n";
            }
        }

        // The path grows only once Config has been seen. For Config named "App" containing "Db",
        // Config has path "/", "Db" has "/App/" and the children of "Db" have "/App/Db/", whatever
        // elements enclose Config.
        const std::u16string childPath = frame.configSeen ? frame.path + info.UniqueID + u"/" : frame.path;
        if (element.NodeCount() != 0) {
            // The child frame is built before the push, since it copies from the current frame and
            // the push may move the stack's storage.
            Frame child{childPath, &element, 0, frame.configSeen, frame.instancePath};
            stack.push_back(std::move(child));
        }
    }
}

// Enters one element into the tree chosen by type. The Config element becomes the root; any other
// element is added to the section at info.Path, which must exist already.
void XMLConfig::AddToConfig(const InfoNode& info, const VorskXML::DOMTreeNode* element, SectionType type)
{
    if (info.Path == SLASH_WSTRING) {
        const SectionPtr root(new Section(info.UniqueID, u"Config", SLASH_WSTRING, std::u16string()));
        const std::u16string defaultPath = SLASH_WSTRING + info.UniqueID + SLASH_WSTRING;
        if (type == SECTION_TYPE_VALUES) {
            m_Root = root;
            // Sections are tied to definitions by path, so the root assumes a definition of its
            // own name until a definitions document says otherwise.
            m_Root->m_DefaultPath = defaultPath;
            return;
        }
        m_DefaultsRoot = root;
        // Compared before the next lines overwrite the ID, as the result decides whether the paths
        // below need rebuilding.
        const bool renamed = m_Root->m_UniqueID != root->m_UniqueID;
        m_Root->m_DefaultPath = defaultPath;
        m_Root->m_UniqueID = root->m_UniqueID;
        m_Root->m_Type = root->m_Type;
        // A values document of another name: its tree is moved under the
        // definitions' name, so that both trees answer to the same paths.
        if (renamed)
            RebuildPaths();
        return;
    }
    SectionPtr parent;
    if (!FindSection(std::u16string(), info.Path, parent, type))
        throw CannotFindSectionException(info.Path);
    if (info.IsSection) {
        const SectionPtr child = parent->CreateSection(info.UniqueID, info.Type);
        child->m_IsSequence = info.IsSequence;
        child->m_IsValueSequence = info.IsValueSequence;
        // Every attribute of a section is kept as an extended attribute, including those already
        // evaluated, such as ID.
        for (const auto& [name, attribute] : element->Attributes())
            child->m_ExtendedAttributes[name] = attribute.Value();
        return;
    }
    RulePtr rule;
    if (type == SECTION_TYPE_DEFAULTS)
        rule = MD::BuildRule(*element, info.Path + info.UniqueID, m_ErrorLog);
    std::u16string name = info.UniqueID;
    if (parent->m_IsValueSequence) {
        // A wrongly named entry is logged but still stored, so that further errors in the document
        // can be found as well.
        if (info.UniqueID != parent->m_UniqueID)
            m_ErrorLog += u"Invalid valuesequence format for : " + info.Path + info.UniqueID + u"\n";
        std::size_t number = parent->m_Values.size();
        while (parent->SectionExists(Vorsk::NumberText::Decimal(number)))
            ++number;
        name = Vorsk::NumberText::Decimal(number);
    }
    const ValuePtr value = parent->CreateValue(name, info.Text);
    // Values from a values document get their rules later, in AttachDefaultSections, when the
    // definitions have been read.
    if (type != SECTION_TYPE_DEFAULTS)
        return;
    value->m_ValidationRule = rule;
    // An empty default is not checked, so a definition may leave its value open. A default that
    // breaks its rule is logged and stays in the tree; with a minimum of 1, "0" is reported
    // together with the criteria.
    if (!info.Text.empty() && rule && !rule->IsDataValid(info.Text)) {
        std::u16string criteria;
        rule->GetRuleInfoString(criteria);
        m_ErrorLog += u"Invalid default value for : " + value->m_Path + value->m_Name + u" (Value : " + info.Text +
                      u")" + u" (Criteria :" + criteria + u")\n";
    }
    for (const auto& [attributeName, attribute] : element->Attributes()) {
        if (!MD::IsFacet(attributeName))
            value->m_ExtendedAttributes[attributeName] = attribute.Value();
    }
}

void XMLConfig::RebuildPaths()
{
    // Without recursion: every section's path from its parent's, every
    // definition path from its parent's and its type.
    std::vector<Section*> pending{m_Root.Get()};
    while (!pending.empty()) {
        Section* section = pending.back();
        pending.pop_back();
        // A parent is handled before its children are pushed, so its own path is final here. When
        // root "Old" is renamed "App", the values and sections directly below it change from
        // "/Old/" to "/App/".
        const std::u16string fullPath = section->FullPath() + SLASH_WSTRING;
        for (const auto& [name, value] : section->m_Values)
            value->m_Path = fullPath;
        for (const auto& [id, child] : section->m_Subsections) {
            child->m_Path = fullPath;
            // The definition path follows types, not IDs: entry "a" of type "Server" below
            // "/App/Servers/" gets "/App/Servers/Server/". An empty path is handed down as empty,
            // which keeps the subtree without definitions.
            child->m_DefaultPath =
                section->m_DefaultPath.empty() ? std::u16string() : section->m_DefaultPath + child->m_Type + SLASH_WSTRING;
            pending.push_back(child.Get());
        }
    }
}

// ---- Finding sections and values ---------------------------------------------------------------

bool XMLConfig::FindSection(const std::u16string& name, const std::u16string& basePath, SectionPtr& section,
                            SectionType type) const
{
    // Resolves basePath plus name in one of the two trees, creating nothing. The output pointer is
    // set only on success, so a caller's section survives a failed search.
    const std::u16string fullPath = basePath + name;
    // A name needs a base that ends in '/', or the two would merge: "/App" and "Db" would read as
    // "/AppDb". An empty name allows a base without the closing slash.
    if (fullPath.empty() || (!name.empty() && (basePath.empty() || basePath.back() != u'/')))
        return false;
    SectionPtr current = type == SECTION_TYPE_VALUES ? m_Root : m_DefaultsRoot;
    const std::vector<std::u16string> components = MD::Components(fullPath);
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i == 0) {
            // The first component names the root itself and is compared, not descended into. The
            // path "/" has no components and gives the root.
            if (components[0] != current->m_UniqueID)
                return false;
            continue;
        }
        const auto child = current->m_Subsections.find(components[i]);
        if (child == current->m_Subsections.end())
            return false;
        current = child->second;
    }
    section = current;
    return true;
}

// Walks from a given section instead of a root, so the path must not include that section's own
// ID; an empty path gives the start section back.
bool XMLConfig::FindSubSection(const SectionPtr& start, const std::u16string& relativePath, SectionPtr& section) const
{
    SectionPtr current = start;
    for (const std::u16string& component : MD::Components(relativePath)) {
        if (!current->SectionExists(component))
            return false;
        current = current->GetSection(component);
    }
    section = current;
    return true;
}

// With a name, path is the section's path; without one, the last component of path is the value's
// name. The two lookups in a tree then share the same code.
bool XMLConfig::FindValue(const std::u16string& name, const std::u16string& path, ValuePtr& value,
                          SectionType type) const
{
    std::u16string sectionPath = path;
    std::u16string valueName = name;
    if (name.empty()) {
        // "/App/Db/Port" is split into section "/App/Db" and value "Port". A path such as "/Port"
        // leaves an empty section path, which FindSection refuses.
        const std::size_t slash = path.rfind(u'/');
        if (slash == std::u16string::npos)
            return false;
        sectionPath = path.substr(0, slash);
        valueName = path.substr(slash + 1);
    }
    SectionPtr section;
    if (!FindSection(std::u16string(), sectionPath, section, type) || !section->ValueExists(valueName, true))
        return false;
    value = section->GetValue(valueName);
    return true;
}

// ---- Public lookups ----------------------------------------------------------------------------

XMLConfig::SectionPtr XMLConfig::GetSection(const std::u16string& path) const
{
    SectionPtr section;
    // Only the values tree is searched, because the caller gets a section it may change and the
    // definitions must not be altered this way.
    if (!FindSection(std::u16string(), path, section, SECTION_TYPE_VALUES))
        throw CannotFindSectionException(path);
    return section;
}

XMLConfig::ConstSectionPtr XMLConfig::GetConstSection(const std::u16string& path) const
{
    SectionPtr section;
    // The definitions serve as a fallback for reading, so a section missing from the values
    // document is still found with its defaults.
    if (!FindSection(std::u16string(), path, section, SECTION_TYPE_VALUES) &&
        !FindSection(std::u16string(), path, section, SECTION_TYPE_DEFAULTS))
        throw CannotFindSectionException(path);
    return ConstSectionPtr(section.Get());
}

bool XMLConfig::SectionExists(const std::u16string& path) const
{
    SectionPtr section;
    // Answers for the values tree alone: false here does not exclude that GetConstSection finds
    // the section in the definitions.
    return FindSection(std::u16string(), path, section, SECTION_TYPE_VALUES);
}

XMLConfig::ConstValuePtr XMLConfig::GetConstValue(const std::u16string& path) const
{
    ValuePtr value;
    // A configured value hides its default. Reading a default this way adds nothing to the values
    // tree, unlike GetValue.
    if (!FindValue(std::u16string(), path, value, SECTION_TYPE_VALUES) &&
        !FindValue(std::u16string(), path, value, SECTION_TYPE_DEFAULTS))
        throw CannotFindValueException(path);
    return ConstValuePtr(value.Get());
}

// Returns a value the caller may change. If only the definition exists, a value with its text,
// rule and attributes is created in the values tree, so this lookup can alter the tree although
// the method is const.
XMLConfig::ValuePtr XMLConfig::GetValue(const std::u16string& path) const
{
    ValuePtr value;
    if (FindValue(std::u16string(), path, value, SECTION_TYPE_VALUES))
        return value;
    ValuePtr definition;
    SectionPtr section;
    // The section itself must already exist among the values; it is not created, and its absence
    // is reported as a missing value.
    if (!FindValue(std::u16string(), path, definition, SECTION_TYPE_DEFAULTS) ||
        !FindSection(std::u16string(), definition->m_Path, section, SECTION_TYPE_VALUES))
        throw CannotFindValueException(path);
    // The new value starts with the default's text, so outside a value sequence Render leaves it
    // out of the file until that text is changed.
    value = section->CreateValue(definition->m_Name, definition->m_Text);
    value->m_ValidationRule = definition->m_ValidationRule;
    value->m_ExtendedAttributes = definition->m_ExtendedAttributes;
    return value;
}

bool XMLConfig::ValueExists(const std::u16string& path, bool alsoDefinitions) const
{
    ValuePtr value;
    // With alsoDefinitions set, the search is the same as in GetConstValue, so true means that
    // call finds a value.
    return FindValue(std::u16string(), path, value, SECTION_TYPE_VALUES) ||
           (alsoDefinitions && FindValue(std::u16string(), path, value, SECTION_TYPE_DEFAULTS));
}

} // namespace VorskConfig
