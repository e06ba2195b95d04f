#pragma once
// The toolbar definition file and its object model.
//
// An administrator publishes what the toolbar shows as an XML file:
//
//   <explorertoolbar caption="...">
//     <constant name="base" value="http://intranet/search"/>
//     <visualitem type="combobox" name="query">
//       <width>120</width><maxlistvalue>10</maxlistvalue>
//       <action type="highlight"><parameter value="%query%"/></action>
//     </visualitem>
//     <visualitem type="button" name="go">
//       <caption>Search</caption><image>3</image>
//       <action type="navigate"><parameter value="%base%?q="/><parameter value="%query%"/></action>
//       <menu><item name="a"><caption>...</caption><action .../></item></menu>
//     </visualitem>
//     <visualitem type="separator"/> <visualitem type="KeywordBtns"/>
//   </explorertoolbar>
//
// TXmlConfig reads it into a TToolbarConfig (the toolbar and its visual
// items, in document order) and a list of named constants. Element and
// attribute names match exactly, case included. Three lookups are used:
//   attribute     the element's attribute, or a default;
//   child value   the text of the first descendant element of a tag name,
//                 at any depth, in document order (the text of its whole
//                 subtree), or a default;
//   list          every descendant element of a tag name, in document order.
// Since child values search all descendants, an element without a value of
// its own picks up a nested element's (a button without a caption takes its
// first menu item's).
//
// The file comes from a web server: a file that cannot be read or parsed,
// or that nests or counts elements beyond sane bounds, fails with "Can't
// read configuration file"; external entities are never read. "maxlength"
// and "maxlistvalue" are clamped to 65,536 and 1,000; a negative
// "maxlistvalue" fails the load. Of two constants of one name the first in
// document order is kept.

#include <ZorvoExplorerToolbar/Toolbar_Exceptions.h>
#include <ZorvoExplorerToolbar/ZorvoExplorerToolbarExport.h>

#include <Pavex/PavexObject.h>
#include <Pavex/PavexStringList.h>

#include <VorskXML/VorskDOMTree.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Toolbar {

using TXmlElement = VorskXML::DOMTreeNode;

// The product title: the toolbar's default caption and band title.
ZORVOEXPLORERTOOLBAR_EXPORT extern const char* const PRODUCT_TITLE; // "Zorvo Explorer Toolbar"

// The lookups of the definition file (texts in UTF-8).
namespace XmlLookup {
// The attribute's value, or `defaultValue` when absent.
ZORVOEXPLORERTOOLBAR_EXPORT std::string Attribute(const TXmlElement& element, std::u16string_view name,
                                                  const std::string& defaultValue = std::string());
// The first descendant element named `tag` (document order), or null.
ZORVOEXPLORERTOOLBAR_EXPORT const TXmlElement* FirstDescendant(const TXmlElement& element, std::u16string_view tag);
// The text of the first descendant named `tag`, or `defaultValue`.
ZORVOEXPLORERTOOLBAR_EXPORT std::string ChildValue(const TXmlElement& element, std::u16string_view tag,
                                                   const std::string& defaultValue = std::string());
// Every descendant named `tag`, in document order.
ZORVOEXPLORERTOOLBAR_EXPORT std::vector<const TXmlElement*> List(const TXmlElement& element, std::u16string_view tag);
// The text of the element and of its whole subtree.
ZORVOEXPLORERTOOLBAR_EXPORT std::string Text(const TXmlElement& element);
// Leading blanks, an optional sign, then decimal digits, or hexadecimal
// after "$" or "0x"; reading stops at the first character that does not fit
// and keeps what was read ("120px" 120, "$40" 64, "" 0). Saturates at the
// 32-bit range.
ZORVOEXPLORERTOOLBAR_EXPORT std::int32_t LenientInteger(std::string_view text);
} // namespace XmlLookup

class TXmlConfig;
class TToolbarActionLibrary;

// Anything with a name and a value.
class ZORVOEXPLORERTOOLBAR_EXPORT TNamedItem : public Pavex::TObject {
public:
    // Reads the attributes "name" and "value".
    explicit TNamedItem(const TXmlElement& element);
    ~TNamedItem() override;

    const std::string& Name() const noexcept { return m_Name; }
    // The result of OnGetValue when one is set, else the stored value.
    std::string Value() const;
    void SetValue(const std::string& value) { m_Value = value; }

    // Supplies the current value (a combo box's text).
    std::function<std::string()> OnGetValue;

private:
    std::string m_Name;
    std::string m_Value;
};

// A widget's common settings: "hidden", "tooltip" and "width".
class ZORVOEXPLORERTOOLBAR_EXPORT TBaseToolbarVisualItem : public TNamedItem {
public:
    explicit TBaseToolbarVisualItem(const TXmlElement& element);
    ~TBaseToolbarVisualItem() override;

    virtual bool GetHidden() const;
    virtual std::string GetTooltip() const;
    virtual std::int32_t GetWidth() const;
    virtual void SetHidden(bool value);
    virtual void SetTooltip(const std::string& value);
    virtual void SetWidth(std::int32_t value);

    bool Hidden() const { return GetHidden(); }
    std::string Tooltip() const { return GetTooltip(); }
    std::int32_t Width() const { return GetWidth(); }

private:
    bool m_Hidden;
    std::string m_Tooltip;
    std::int32_t m_Width;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarActionParameter : public TNamedItem {
public:
    using TNamedItem::TNamedItem;
    ~TToolbarActionParameter() override;
};

class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarActionParameterList {
public:
    TToolbarActionParameterList();
    // The "parameter" descendants of an action element.
    explicit TToolbarActionParameterList(const TXmlElement& action);
    ~TToolbarActionParameterList();
    TToolbarActionParameterList(const TToolbarActionParameterList&) = delete;
    TToolbarActionParameterList& operator=(const TToolbarActionParameterList&) = delete;

    std::int32_t Count() const { return m_List.Count(); }
    // Precondition: 0 <= index < Count.
    TToolbarActionParameter* Items(std::int32_t index) const;

private:
    Pavex::TPavexStringList m_List;
};

// What an item does: the action's name and its parameters. An action
// without a name has no parameters.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarAction {
public:
    // The empty action.
    TToolbarAction();
    explicit TToolbarAction(const TXmlElement& action);
    ~TToolbarAction();
    TToolbarAction(const TToolbarAction&) = delete;
    TToolbarAction& operator=(const TToolbarAction&) = delete;

    const std::string& ActionType() const noexcept { return m_ActionType; }
    TToolbarActionParameterList& ParameterList() const noexcept { return *m_List; }

private:
    std::string m_ActionType;
    std::unique_ptr<TToolbarActionParameterList> m_List;
};

// An item that runs an action: its first "action" descendant.
class ZORVOEXPLORERTOOLBAR_EXPORT TActionableToolbarVisualItem : public TBaseToolbarVisualItem {
public:
    explicit TActionableToolbarVisualItem(const TXmlElement& element);
    ~TActionableToolbarVisualItem() override;

    const std::string& ActionType() const noexcept { return m_Action->ActionType(); }
    std::int32_t ParameterCount() const { return m_Action->ParameterList().Count(); }
    // Precondition: 0 <= index < ParameterCount.
    TToolbarActionParameter* Parameters(std::int32_t index) const;
    const TToolbarAction& Action() const noexcept { return *m_Action; }

    // Runs the action with its parameters expanded, then OnExecuted (whether
    // the action's name was known or not).
    void Execute(TXmlConfig& config, TToolbarActionLibrary& library);
    // Runs the action with a literal argument, without expansion.
    void ExecuteWithParameter(TToolbarActionLibrary& library, const std::string& parameter);

    std::function<void(TActionableToolbarVisualItem&)> OnExecuted;

private:
    std::unique_ptr<TToolbarAction> m_Action;
};

class TToolbarDropDownItem;

// The "item" descendants of a combo box or of a menu, in document order.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarDropDownList : public TActionableToolbarVisualItem {
public:
    explicit TToolbarDropDownList(const TXmlElement& element);
    ~TToolbarDropDownList() override;

    std::int32_t Count() const { return m_List.Count(); }
    // Precondition: 0 <= index < Count.
    TToolbarDropDownItem* Items(std::int32_t index) const;

private:
    Pavex::TPavexStringList m_List;
};

// One entry of a drop-down list or a menu.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarDropDownItem : public TActionableToolbarVisualItem {
public:
    explicit TToolbarDropDownItem(const TXmlElement& element);
    ~TToolbarDropDownItem() override;

    const std::string& Caption() const noexcept { return m_Caption; }

private:
    std::string m_Caption;
};

// A button's popup menu.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarPopupMenu : public TActionableToolbarVisualItem {
public:
    explicit TToolbarPopupMenu(const TXmlElement& element);
    ~TToolbarPopupMenu() override;

    TToolbarDropDownList& Items() const noexcept { return *m_Items; }

private:
    std::unique_ptr<TToolbarDropDownList> m_Items;
};

// "button"
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarButton : public TActionableToolbarVisualItem {
public:
    explicit TToolbarButton(const TXmlElement& element);
    ~TToolbarButton() override;

    const std::string& Caption() const noexcept { return m_Caption; }
    std::int32_t ImageIndex() const noexcept { return m_ImageIndex; }
    // Null when the button has no "menu".
    TToolbarPopupMenu* Menu() const noexcept { return m_Menu.get(); }

private:
    std::int32_t m_ImageIndex;
    std::string m_Caption;
    std::unique_ptr<TToolbarPopupMenu> m_Menu;
};

// "combobox"
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarComboBox : public TActionableToolbarVisualItem {
public:
    static constexpr std::int32_t MAX_LIST_VALUE_CAP = 1000;
    static constexpr std::int32_t MAX_LENGTH_CAP = 65536;

    explicit TToolbarComboBox(const TXmlElement& element);
    ~TToolbarComboBox() override;

    // The fixed choices.
    TToolbarDropDownList& List() const noexcept { return *m_List; }
    bool AddValueToList() const noexcept { return m_AddValueToList; }
    // The number of remembered entries (at least 0).
    std::int32_t MaxListValue() const noexcept { return m_MaxListValue; }
    std::int32_t MaxLength() const noexcept { return m_MaxLength; }

private:
    std::unique_ptr<TToolbarDropDownList> m_List;
    bool m_AddValueToList;
    std::int32_t m_MaxListValue;
    std::int32_t m_MaxLength;
};

// "KeywordBtns": one button per word of the query.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarKeywordBtns : public TActionableToolbarVisualItem {
public:
    explicit TToolbarKeywordBtns(const TXmlElement& element);
    ~TToolbarKeywordBtns() override;

    std::int32_t ImageIndex() const noexcept { return m_ImageIndex; }

private:
    std::int32_t m_ImageIndex;
};

// "separator"
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarSeparator : public TBaseToolbarVisualItem {
public:
    using TBaseToolbarVisualItem::TBaseToolbarVisualItem;
    ~TToolbarSeparator() override;
};

// A named text for the placeholders of the actions.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConstant : public TNamedItem {
public:
    using TNamedItem::TNamedItem;
    ~TToolbarConstant() override;
};

// The constants, sorted by name (case-sensitive).
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConstantList {
public:
    TToolbarConstantList();
    ~TToolbarConstantList();
    TToolbarConstantList(const TToolbarConstantList&) = delete;
    TToolbarConstantList& operator=(const TToolbarConstantList&) = delete;

    // Takes the constant; one whose name is held already is dropped.
    void Add(std::unique_ptr<TToolbarConstant> constant);
    // Precondition "PRE: AName <> ''". Null when there is none.
    TToolbarConstant* Find(const std::string& name) const;
    std::int32_t Count() const { return m_List.Count(); }

private:
    Pavex::TPavexStringList m_List;
};

// The toolbar element: its caption and its visual items.
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarConfig : public TNamedItem {
public:
    // Builds the items of every "visualitem" descendant with the factory.
    explicit TToolbarConfig(const TXmlElement& element);
    ~TToolbarConfig() override;

    const std::string& Caption() const noexcept { return m_Caption; }
    std::int32_t VisibleCount() const { return m_VisibleVisualItemList.Count(); }
    // Precondition: 0 <= index < VisibleCount.
    TBaseToolbarVisualItem* VisibleItems(std::int32_t index) const;
    // Every item by name, hidden ones included, in document order.
    const Pavex::TPavexStringList& AllVisualItems() const noexcept { return m_AllVisualItemList; }
    // The first item of that name in document order, or null.
    TBaseToolbarVisualItem* FindItem(const std::string& name) const;

private:
    std::string m_Caption;
    Pavex::TPavexStringList m_AllVisualItemList;
    Pavex::TPavexStringList m_VisibleVisualItemList;
};

// Creates visual items by their type name (case-sensitive).
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarVisualItemClassFactory {
public:
    using Creator = std::unique_ptr<TBaseToolbarVisualItem> (*)(const TXmlElement& element);

    TToolbarVisualItemClassFactory();
    ~TToolbarVisualItemClassFactory();
    TToolbarVisualItemClassFactory(const TToolbarVisualItemClassFactory&) = delete;
    TToolbarVisualItemClassFactory& operator=(const TToolbarVisualItemClassFactory&) = delete;

    // Preconditions "PRE: AClassName <> ''" and an assigned creator; a name
    // registered before keeps its first creator.
    void Register(const std::string& className, Creator creator);
    // Raises EToolBarXMLConfigException "Object type not supported <type>"
    // for an unknown type. Precondition "PRE: AType <> ''".
    std::unique_ptr<TBaseToolbarVisualItem> Create(const std::string& type, const TXmlElement& element) const;
    bool Knows(const std::string& type) const;

private:
    Pavex::TPavexStringList m_List;
};

// The process's factory, holding "button", "combobox", "separator" and
// "KeywordBtns".
ZORVOEXPLORERTOOLBAR_EXPORT TToolbarVisualItemClassFactory& GToolbarVisualItemClassFactory();

// One registered action: the method that runs it and whether item values
// are URL-encoded when they fill its placeholders.
class ZORVOEXPLORERTOOLBAR_EXPORT TActionMethodWrapper : public Pavex::TObject {
public:
    // Receives the sender (the library) and the argument text.
    using Method = std::function<void(Pavex::TObject* sender, const std::string& parameter)>;

    TActionMethodWrapper(Method method, bool encodeValues)
        : ActionMethod(std::move(method)), EncodeValues(encodeValues)
    {
    }
    ~TActionMethodWrapper() override;

    Method ActionMethod;
    bool EncodeValues;
};

// The actions by name (sorted, case-sensitive).
class ZORVOEXPLORERTOOLBAR_EXPORT TToolbarActionLibrary : public Pavex::TObject {
public:
    TToolbarActionLibrary();
    ~TToolbarActionLibrary() override;
    TToolbarActionLibrary(const TToolbarActionLibrary&) = delete;
    TToolbarActionLibrary& operator=(const TToolbarActionLibrary&) = delete;

    // Precondition "PRE: Assigned(AActionMethod)"; a name registered before
    // keeps its first method.
    void Register(const std::string& name, bool encodeValues, TActionMethodWrapper::Method method);
    // Exact, case-sensitive; null for an empty or unknown name.
    const TActionMethodWrapper* Find(const std::string& name) const;
    std::int32_t Count() const { return m_ActionMethodList.Count(); }

private:
    Pavex::TPavexStringList m_ActionMethodList;
};

// The loaded definition.
class ZORVOEXPLORERTOOLBAR_EXPORT TXmlConfig {
public:
    // Bounds of a definition file that the reader accepts.
    static constexpr std::size_t MAX_FILE_BYTES = 4 * 1024 * 1024;
    static constexpr std::size_t MAX_ELEMENTS = 65536;
    static constexpr std::size_t MAX_DEPTH = 256;

    // Loads the file (its path in UTF-8, not empty) with the main tag
    // ("explorertoolbar"). Raises EToolBarXMLConfigException with "Can't
    // read configuration file", "Main toolbar tag not found in XML",
    // "VisualItem Type not found" or "Object type not supported <type>".
    TXmlConfig(const std::string& fileName, const std::string& mainTagName);
    // The same over the document's bytes (the file name is kept for show).
    static std::unique_ptr<TXmlConfig> FromBytes(const std::string& bytes, const std::string& mainTagName,
                                                 const std::string& fileName = "<memory>");
    ~TXmlConfig();
    TXmlConfig(const TXmlConfig&) = delete;
    TXmlConfig& operator=(const TXmlConfig&) = delete;

    const std::string& FileName() const noexcept { return m_FileName; }
    TToolbarConfig& VisualItemConfigList() const noexcept { return *m_VisualItemConfigList; }
    TToolbarConstantList& ToolbarConstantList() const noexcept { return *m_ToolbarConstantList; }

    // The argument text of a parameter list: each parameter's value with its
    // placeholders filled, joined in order (see Toolbar_ConfigXml.cpp).
    std::string ExpandParameters(const TToolbarActionParameterList& parameters, bool encodeValues) const;
    // One value with its placeholders filled.
    std::string ExpandValue(const std::string& value, bool encodeValues) const;

    // Bounds of the expansion: constants nested in constants, substitutions
    // of one value, and the length the value may grow to.
    static constexpr std::size_t MAX_CONSTANT_NESTING = 32;
    static constexpr std::size_t MAX_SUBSTITUTIONS = 1000;
    static constexpr std::size_t MAX_EXPANDED_LENGTH = 65536;

private:
    struct FromBytesTag {};
    TXmlConfig(FromBytesTag, const std::string& bytes, const std::string& mainTagName, const std::string& fileName);
    void Load(const std::string& bytes, const std::string& mainTagName);

    std::string m_FileName;
    std::unique_ptr<VorskXML::DOMTree> m_DOMDocument;
    std::unique_ptr<TToolbarConfig> m_VisualItemConfigList;
    std::unique_ptr<TToolbarConstantList> m_ToolbarConstantList;
};

} // namespace Toolbar
