#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>

#include <Pavex/PavexMiscStrings.h>

#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskXML/VorskXMLParser.h>

#include <Platform/Utf8.h>

#include <fstream>
#include <limits>
#include <utility>

namespace Toolbar {

PAVEX_DEFINE_EXCEPTION(EVantrelToolBarException)
PAVEX_DEFINE_EXCEPTION(EToolBarXMLConfigException)

const char* const PRODUCT_TITLE = "Zorvo Explorer Toolbar";

namespace ConfigXmlDetail {

const char* const CANT_READ = "Can't read configuration file";

[[noreturn]] void Raise(const std::string& message)
{
    throw EToolBarXMLConfigException(message);
}

// Calls `visit` for every descendant of `element` in document order
// (preorder), without recursion; stops when it answers false.
template <class Visit>
void ForEachDescendant(const TXmlElement& element, Visit&& visit)
{
    std::vector<std::pair<const TXmlElement*, const TXmlElement::NodePtr*>> stack;
    stack.emplace_back(&element, element.NodeBegin());
    while (!stack.empty()) {
        auto& [node, next] = stack.back();
        if (next == node->NodeEnd()) {
            stack.pop_back();
            continue;
        }
        const TXmlElement* child = (next++)->Get();
        if (!visit(*child))
            return;
        stack.emplace_back(child, child->NodeBegin());
    }
}

// The elements and the deepest nesting below a node.
void Measure(const TXmlElement& root, std::size_t& elements, std::size_t& depth)
{
    elements = 0;
    depth = 0;
    std::vector<std::pair<const TXmlElement*, const TXmlElement::NodePtr*>> stack;
    stack.emplace_back(&root, root.NodeBegin());
    while (!stack.empty()) {
        if (stack.size() > depth)
            depth = stack.size();
        auto& [node, next] = stack.back();
        if (next == node->NodeEnd()) {
            stack.pop_back();
            continue;
        }
        const TXmlElement* child = (next++)->Get();
        ++elements;
        stack.emplace_back(child, child->NodeBegin());
    }
}

std::string ReadFile(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        Raise(CANT_READ);
    std::string bytes;
    char buffer[65536];
    while (file) {
        file.read(buffer, sizeof buffer);
        bytes.append(buffer, static_cast<std::size_t>(file.gcount()));
        if (bytes.size() > TXmlConfig::MAX_FILE_BYTES)
            Raise(CANT_READ);
    }
    if (file.bad())
        Raise(CANT_READ);
    return bytes;
}

// The value as an integer when the whole text is one (the platform's
// integer syntax), else the default.
std::int32_t StrictInteger(const std::string& text, std::int32_t defaultValue)
{
    std::int32_t value = defaultValue;
    if (!Pavex::TryStrToInt(text, value))
        return defaultValue;
    return value;
}

// The descriptor of a registered item class, kept in the factory's list.
class ItemClass : public Pavex::TObject {
public:
    explicit ItemClass(TToolbarVisualItemClassFactory::Creator creator) : m_Creator(creator) {}
    TToolbarVisualItemClassFactory::Creator Creator() const { return m_Creator; }

private:
    TToolbarVisualItemClassFactory::Creator m_Creator;
};

template <class Item>
std::unique_ptr<TBaseToolbarVisualItem> Make(const TXmlElement& element)
{
    return std::make_unique<Item>(element);
}

} // namespace ConfigXmlDetail

// ---- lookups ------------------------------------------------------------------

namespace XmlLookup {

std::string Attribute(const TXmlElement& element, std::u16string_view name, const std::string& defaultValue)
{
    std::u16string value;
    if (!element.GetAttribute(std::u16string(name), value))
        return defaultValue;
    return Platform::NarrowToUtf8(value);
}

const TXmlElement* FirstDescendant(const TXmlElement& element, std::u16string_view tag)
{
    const TXmlElement* found = nullptr;
    ConfigXmlDetail::ForEachDescendant(element, [&](const TXmlElement& node) {
        if (node.Name() == tag) {
            found = &node;
            return false;
        }
        return true;
    });
    return found;
}

std::string ChildValue(const TXmlElement& element, std::u16string_view tag, const std::string& defaultValue)
{
    const TXmlElement* child = FirstDescendant(element, tag);
    return child != nullptr ? Text(*child) : defaultValue;
}

std::vector<const TXmlElement*> List(const TXmlElement& element, std::u16string_view tag)
{
    std::vector<const TXmlElement*> list;
    ConfigXmlDetail::ForEachDescendant(element, [&](const TXmlElement& node) {
        if (node.Name() == tag)
            list.push_back(&node);
        return true;
    });
    return list;
}

std::string Text(const TXmlElement& element)
{
    std::u16string text = element.Text();
    ConfigXmlDetail::ForEachDescendant(element, [&](const TXmlElement& node) {
        text += node.Text();
        return true;
    });
    return Platform::NarrowToUtf8(text);
}

std::int32_t LenientInteger(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (i + 1 < text.size() && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    std::int64_t value = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            break;
        value = value * base + digit;
        if (value > std::numeric_limits<std::int32_t>::max())
            value = static_cast<std::int64_t>(std::numeric_limits<std::int32_t>::max()) + 1;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<std::int32_t>::max())
        value = std::numeric_limits<std::int32_t>::max();
    return static_cast<std::int32_t>(value);
}

} // namespace XmlLookup

// ---- items ----------------------------------------------------------------------

TNamedItem::TNamedItem(const TXmlElement& element)
    : m_Name(XmlLookup::Attribute(element, u"name")), m_Value(XmlLookup::Attribute(element, u"value"))
{
}

TNamedItem::~TNamedItem() = default;

std::string TNamedItem::Value() const
{
    if (OnGetValue)
        return OnGetValue();
    return m_Value;
}

TBaseToolbarVisualItem::TBaseToolbarVisualItem(const TXmlElement& element)
    : TNamedItem(element), m_Hidden(XmlLookup::ChildValue(element, u"hidden", "0") != "0"),
      m_Tooltip(XmlLookup::ChildValue(element, u"tooltip")),
      m_Width(XmlLookup::LenientInteger(XmlLookup::ChildValue(element, u"width")))
{
}

TBaseToolbarVisualItem::~TBaseToolbarVisualItem() = default;

bool TBaseToolbarVisualItem::GetHidden() const
{
    return m_Hidden;
}

std::string TBaseToolbarVisualItem::GetTooltip() const
{
    return m_Tooltip;
}

std::int32_t TBaseToolbarVisualItem::GetWidth() const
{
    return m_Width;
}

void TBaseToolbarVisualItem::SetHidden(bool value)
{
    m_Hidden = value;
}

void TBaseToolbarVisualItem::SetTooltip(const std::string& value)
{
    m_Tooltip = value;
}

void TBaseToolbarVisualItem::SetWidth(std::int32_t value)
{
    m_Width = value;
}

TToolbarActionParameter::~TToolbarActionParameter() = default;

TToolbarActionParameterList::TToolbarActionParameterList() : m_List(true, false) {}

TToolbarActionParameterList::TToolbarActionParameterList(const TXmlElement& action) : m_List(true, false)
{
    for (const TXmlElement* parameter : XmlLookup::List(action, u"parameter")) {
        auto item = std::make_unique<TToolbarActionParameter>(*parameter);
        const std::string name = item->Name();
        m_List.AddObject(name, item.release());
    }
}

TToolbarActionParameterList::~TToolbarActionParameterList() = default;

TToolbarActionParameter* TToolbarActionParameterList::Items(std::int32_t index) const
{
    PAVEX_PRE(index >= 0 && index < Count(), "(AIndex >= 0) and (AIndex < Count)");
    return static_cast<TToolbarActionParameter*>(m_List.GetObject(index));
}

TToolbarAction::TToolbarAction() : m_List(std::make_unique<TToolbarActionParameterList>()) {}

TToolbarAction::TToolbarAction(const TXmlElement& action) : m_ActionType(XmlLookup::Attribute(action, u"type"))
{
    // An action without a name has no parameters.
    m_List = m_ActionType.empty() ? std::make_unique<TToolbarActionParameterList>()
                                  : std::make_unique<TToolbarActionParameterList>(action);
}

TToolbarAction::~TToolbarAction() = default;

TActionableToolbarVisualItem::TActionableToolbarVisualItem(const TXmlElement& element)
    : TBaseToolbarVisualItem(element)
{
    const TXmlElement* action = XmlLookup::FirstDescendant(element, u"action");
    m_Action = action != nullptr ? std::make_unique<TToolbarAction>(*action) : std::make_unique<TToolbarAction>();
}

TActionableToolbarVisualItem::~TActionableToolbarVisualItem() = default;

TToolbarActionParameter* TActionableToolbarVisualItem::Parameters(std::int32_t index) const
{
    PAVEX_PRE(index >= 0 && index < ParameterCount(), "(AIndex >= 0) and (AIndex < ParameterCount)");
    return m_Action->ParameterList().Items(index);
}

void TActionableToolbarVisualItem::Execute(TXmlConfig& config, TToolbarActionLibrary& library)
{
    if (const TActionMethodWrapper* wrapper = library.Find(ActionType())) {
        const std::string argument = config.ExpandParameters(m_Action->ParameterList(), wrapper->EncodeValues);
        wrapper->ActionMethod(&library, argument);
    }
    if (OnExecuted)
        OnExecuted(*this);
}

void TActionableToolbarVisualItem::ExecuteWithParameter(TToolbarActionLibrary& library, const std::string& parameter)
{
    if (const TActionMethodWrapper* wrapper = library.Find(ActionType()))
        wrapper->ActionMethod(&library, parameter);
}

TToolbarDropDownList::TToolbarDropDownList(const TXmlElement& element)
    : TActionableToolbarVisualItem(element), m_List(true, false)
{
    for (const TXmlElement* entry : XmlLookup::List(element, u"item")) {
        auto item = std::make_unique<TToolbarDropDownItem>(*entry);
        const std::string name = item->Name();
        m_List.AddObject(name, item.release());
    }
}

TToolbarDropDownList::~TToolbarDropDownList() = default;

TToolbarDropDownItem* TToolbarDropDownList::Items(std::int32_t index) const
{
    PAVEX_PRE(index >= 0 && index < Count(), "(AIndex >= 0) and (AIndex < Count)");
    return static_cast<TToolbarDropDownItem*>(m_List.GetObject(index));
}

TToolbarDropDownItem::TToolbarDropDownItem(const TXmlElement& element)
    : TActionableToolbarVisualItem(element), m_Caption(XmlLookup::ChildValue(element, u"caption"))
{
}

TToolbarDropDownItem::~TToolbarDropDownItem() = default;

TToolbarPopupMenu::TToolbarPopupMenu(const TXmlElement& element)
    : TActionableToolbarVisualItem(element), m_Items(std::make_unique<TToolbarDropDownList>(element))
{
}

TToolbarPopupMenu::~TToolbarPopupMenu() = default;

TToolbarButton::TToolbarButton(const TXmlElement& element)
    : TActionableToolbarVisualItem(element),
      m_ImageIndex(XmlLookup::LenientInteger(XmlLookup::ChildValue(element, u"image"))),
      m_Caption(XmlLookup::ChildValue(element, u"caption"))
{
    if (const TXmlElement* menu = XmlLookup::FirstDescendant(element, u"menu"))
        m_Menu = std::make_unique<TToolbarPopupMenu>(*menu);
}

TToolbarButton::~TToolbarButton() = default;

TToolbarComboBox::TToolbarComboBox(const TXmlElement& element)
    : TActionableToolbarVisualItem(element), m_List(std::make_unique<TToolbarDropDownList>(element)),
      m_AddValueToList(XmlLookup::ChildValue(element, u"addvaluetolist") != "0"),
      m_MaxListValue(ConfigXmlDetail::StrictInteger(XmlLookup::ChildValue(element, u"maxlistvalue"), 10)),
      m_MaxLength(ConfigXmlDetail::StrictInteger(XmlLookup::ChildValue(element, u"maxlength"), 1024))
{
    // The history length may not be negative: such a definition does not load.
    if (m_MaxListValue < 0)
        ConfigXmlDetail::Raise("INV: FMaxListValue >= 0");
    if (m_MaxListValue > MAX_LIST_VALUE_CAP)
        m_MaxListValue = MAX_LIST_VALUE_CAP;
    if (m_MaxLength > MAX_LENGTH_CAP)
        m_MaxLength = MAX_LENGTH_CAP;
}

TToolbarComboBox::~TToolbarComboBox() = default;

TToolbarKeywordBtns::TToolbarKeywordBtns(const TXmlElement& element)
    : TActionableToolbarVisualItem(element),
      m_ImageIndex(XmlLookup::LenientInteger(XmlLookup::ChildValue(element, u"image")))
{
}

TToolbarKeywordBtns::~TToolbarKeywordBtns() = default;

TToolbarSeparator::~TToolbarSeparator() = default;

TToolbarConstant::~TToolbarConstant() = default;

// ---- constants --------------------------------------------------------------------

TToolbarConstantList::TToolbarConstantList() : m_List(true, false)
{
    m_List.SetSorted(true);
}

TToolbarConstantList::~TToolbarConstantList() = default;

void TToolbarConstantList::Add(std::unique_ptr<TToolbarConstant> constant)
{
    std::int32_t index = -1;
    if (m_List.Find(constant->Name(), index))
        return; // the first constant of a name stays
    const std::string name = constant->Name();
    m_List.AddObject(name, constant.release());
}

TToolbarConstant* TToolbarConstantList::Find(const std::string& name) const
{
    PAVEX_PRE(!name.empty(), "AName <> ''");
    std::int32_t index = -1;
    if (!m_List.Find(name, index))
        return nullptr;
    return static_cast<TToolbarConstant*>(m_List.GetObject(index));
}

// ---- the toolbar --------------------------------------------------------------------

TToolbarConfig::TToolbarConfig(const TXmlElement& element)
    : TNamedItem(element), m_Caption(XmlLookup::Attribute(element, u"caption", PRODUCT_TITLE)),
      m_AllVisualItemList(true, false), m_VisibleVisualItemList(false, false)
{
    for (const TXmlElement* visualItem : XmlLookup::List(element, u"visualitem")) {
        const std::string type = XmlLookup::Attribute(*visualItem, u"type");
        if (type.empty())
            ConfigXmlDetail::Raise("VisualItem Type not found");
        std::unique_ptr<TBaseToolbarVisualItem> item = GToolbarVisualItemClassFactory().Create(type, *visualItem);
        TBaseToolbarVisualItem* added = item.get();
        const std::string name = item->Name();
        m_AllVisualItemList.AddObject(name, item.release());
        if (!added->Hidden())
            m_VisibleVisualItemList.AddObject(name, added);
    }
}

TToolbarConfig::~TToolbarConfig()
{
    // The visible list only refers to the items the full list owns.
    m_VisibleVisualItemList.Clear();
}

TBaseToolbarVisualItem* TToolbarConfig::VisibleItems(std::int32_t index) const
{
    PAVEX_PRE(index >= 0 && index < VisibleCount(), "(AIndex >= 0) and (AIndex < VisibleCount)");
    return static_cast<TBaseToolbarVisualItem*>(m_VisibleVisualItemList.GetObject(index));
}

TBaseToolbarVisualItem* TToolbarConfig::FindItem(const std::string& name) const
{
    const std::int32_t index = m_AllVisualItemList.IndexOf(name);
    return index >= 0 ? static_cast<TBaseToolbarVisualItem*>(m_AllVisualItemList.GetObject(index)) : nullptr;
}

// ---- the factory ----------------------------------------------------------------------

TToolbarVisualItemClassFactory::TToolbarVisualItemClassFactory() : m_List(true, false)
{
    m_List.SetSorted(true);
}

TToolbarVisualItemClassFactory::~TToolbarVisualItemClassFactory() = default;

void TToolbarVisualItemClassFactory::Register(const std::string& className, Creator creator)
{
    PAVEX_PRE(!className.empty(), "AClassName <> ''");
    PAVEX_PRE(creator != nullptr, "Assigned(AClassType)");
    if (Knows(className))
        return;
    m_List.AddObject(className, new ConfigXmlDetail::ItemClass(creator));
}

bool TToolbarVisualItemClassFactory::Knows(const std::string& type) const
{
    std::int32_t index = -1;
    return m_List.Find(type, index);
}

std::unique_ptr<TBaseToolbarVisualItem> TToolbarVisualItemClassFactory::Create(const std::string& type,
                                                                               const TXmlElement& element) const
{
    PAVEX_PRE(!type.empty(), "AType <> ''");
    std::int32_t index = -1;
    if (!m_List.Find(type, index))
        ConfigXmlDetail::Raise("Object type not supported " + type);
    return static_cast<const ConfigXmlDetail::ItemClass*>(m_List.GetObject(index))->Creator()(element);
}

TToolbarVisualItemClassFactory& GToolbarVisualItemClassFactory()
{
    static TToolbarVisualItemClassFactory* factory = [] {
        static TToolbarVisualItemClassFactory instance;
        instance.Register("button", &ConfigXmlDetail::Make<TToolbarButton>);
        instance.Register("combobox", &ConfigXmlDetail::Make<TToolbarComboBox>);
        instance.Register("separator", &ConfigXmlDetail::Make<TToolbarSeparator>);
        instance.Register("KeywordBtns", &ConfigXmlDetail::Make<TToolbarKeywordBtns>);
        return &instance;
    }();
    return *factory;
}

// ---- actions -----------------------------------------------------------------------------

TActionMethodWrapper::~TActionMethodWrapper() = default;

TToolbarActionLibrary::TToolbarActionLibrary() : m_ActionMethodList(true, false)
{
    m_ActionMethodList.SetSorted(true);
}

TToolbarActionLibrary::~TToolbarActionLibrary() = default;

void TToolbarActionLibrary::Register(const std::string& name, bool encodeValues, TActionMethodWrapper::Method method)
{
    PAVEX_PRE(static_cast<bool>(method), "Assigned(AActionMethod)");
    std::int32_t index = -1;
    if (m_ActionMethodList.Find(name, index))
        return;
    m_ActionMethodList.AddObject(name, new TActionMethodWrapper(std::move(method), encodeValues));
}

const TActionMethodWrapper* TToolbarActionLibrary::Find(const std::string& name) const
{
    if (name.empty())
        return nullptr;
    std::int32_t index = -1;
    if (!m_ActionMethodList.Find(name, index))
        return nullptr;
    return static_cast<const TActionMethodWrapper*>(m_ActionMethodList.GetObject(index));
}

// ---- the definition --------------------------------------------------------------------

TXmlConfig::TXmlConfig(const std::string& fileName, const std::string& mainTagName) : m_FileName(fileName)
{
    PAVEX_PRE(!fileName.empty(), "AFileName <> ''");
    Load(ConfigXmlDetail::ReadFile(fileName), mainTagName);
}

TXmlConfig::TXmlConfig(FromBytesTag, const std::string& bytes, const std::string& mainTagName,
                       const std::string& fileName)
    : m_FileName(fileName)
{
    Load(bytes, mainTagName);
}

std::unique_ptr<TXmlConfig> TXmlConfig::FromBytes(const std::string& bytes, const std::string& mainTagName,
                                                  const std::string& fileName)
{
    return std::unique_ptr<TXmlConfig>(new TXmlConfig(FromBytesTag{}, bytes, mainTagName, fileName));
}

TXmlConfig::~TXmlConfig()
{
    m_ToolbarConstantList.reset();
    m_VisualItemConfigList.reset();
    m_DOMDocument.reset();
}

void TXmlConfig::Load(const std::string& bytes, const std::string& mainTagName)
{
    if (bytes.size() > MAX_FILE_BYTES)
        ConfigXmlDetail::Raise(ConfigXmlDetail::CANT_READ);
    m_DOMDocument = std::make_unique<VorskXML::DOMTree>();
    try {
        VorskFile::MemoryBuffer buffer(4096);
        if (!bytes.empty())
            buffer.Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        // External entities stay off: the file comes from a web server.
        m_DOMDocument->Load(VorskXML::Parser(), buffer);
    } catch (...) {
        ConfigXmlDetail::Raise(ConfigXmlDetail::CANT_READ);
    }
    const TXmlElement& root = *m_DOMDocument->Root();
    std::size_t elements = 0;
    std::size_t depth = 0;
    ConfigXmlDetail::Measure(root, elements, depth);
    if (root.NodeCount() == 0 || elements > MAX_ELEMENTS || depth > MAX_DEPTH)
        ConfigXmlDetail::Raise(ConfigXmlDetail::CANT_READ);

    const std::u16string mainTag = Platform::WidenUtf8(mainTagName);
    const std::vector<const TXmlElement*> mains = XmlLookup::List(root, mainTag);
    if (mains.size() != 1)
        ConfigXmlDetail::Raise("Main toolbar tag not found in XML");
    const TXmlElement& main = *mains.front();

    m_ToolbarConstantList = std::make_unique<TToolbarConstantList>();
    for (const TXmlElement* constant : XmlLookup::List(main, u"constant"))
        m_ToolbarConstantList->Add(std::make_unique<TToolbarConstant>(*constant));
    m_VisualItemConfigList = std::make_unique<TToolbarConfig>(main);
}

// ---- placeholders --------------------------------------------------------------------------
//
// A value is scanned from its first character: a "%" opens a placeholder
// and the next "%" closes it. A constant of that name replaces it (both
// signs included) and the scan resumes at the first character of the
// inserted text, so placeholders in constants are filled in turn; else a
// visual item of that name (hidden ones included, the first in document
// order) gives its current value, URL-encoded when asked, and the scan
// resumes after it; else the placeholder stays and its closing sign opens
// the next one.
//
// The scan keeps the constants whose inserted text it is in: such a
// constant is not inserted again inside its own text (a constant that
// refers back to itself, directly or through others, is left as a
// placeholder there), and the nesting, the substitutions and the length of
// the value are bounded.

std::string TXmlConfig::ExpandValue(const std::string& value, bool encodeValues) const
{
    std::string text = value;
    struct Region {
        std::string name;
        std::size_t end; // one past the constant's inserted text
    };
    std::vector<Region> active;
    std::size_t substitutions = 0;
    std::size_t position = 0;
    std::size_t open = std::string::npos;
    while (position < text.size()) {
        while (!active.empty() && active.back().end <= position)
            active.pop_back();
        if (text[position] != '%') {
            ++position;
            continue;
        }
        if (open == std::string::npos) {
            open = position++;
            continue;
        }
        const std::string name = text.substr(open + 1, position - open - 1);
        const std::size_t length = position + 1 - open;
        std::string inserted;
        bool isConstant = false;
        bool found = false;
        if (!name.empty() && substitutions < MAX_SUBSTITUTIONS) {
            bool expanding = false;
            for (const Region& region : active)
                expanding = expanding || region.name == name;
            TToolbarConstant* constant = expanding ? nullptr : m_ToolbarConstantList->Find(name);
            if (constant != nullptr && active.size() < MAX_CONSTANT_NESTING) {
                inserted = constant->Value();
                isConstant = found = true;
            } else if (constant == nullptr && !expanding) {
                if (TBaseToolbarVisualItem* item = m_VisualItemConfigList->FindItem(name)) {
                    inserted = encodeValues ? Pavex::EscapeForURL(item->Value()) : item->Value();
                    found = true;
                }
            }
        }
        if (found && text.size() - length + inserted.size() > MAX_EXPANDED_LENGTH)
            found = false;
        if (!found) {
            // The closing sign opens the next placeholder.
            open = position++;
            continue;
        }
        ++substitutions;
        text.replace(open, length, inserted);
        // Regions that held the placeholder grow or shrink with it; one it
        // straddled ends where the inserted text ends.
        for (Region& region : active)
            region.end = region.end >= open + length ? region.end - length + inserted.size()
                                                     : open + inserted.size();
        if (isConstant) {
            active.push_back(Region{name, open + inserted.size()});
            position = open;
        } else {
            position = open + inserted.size();
        }
        open = std::string::npos;
    }
    return text;
}

std::string TXmlConfig::ExpandParameters(const TToolbarActionParameterList& parameters, bool encodeValues) const
{
    std::string argument;
    for (std::int32_t i = 0; i < parameters.Count(); ++i) {
        const std::string value = parameters.Items(i)->Value();
        if (!value.empty())
            argument += ExpandValue(value, encodeValues);
    }
    return argument;
}

} // namespace Toolbar
