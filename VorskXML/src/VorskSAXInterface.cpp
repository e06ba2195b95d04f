/*
 * Supplies default answers for SAX events, for handlers that replace only the events they need.
 * The content, DTD and lexical events do nothing and answer true. The three error events build a
 * report from the locator and append it to the list of their severity, through the Push methods
 * and one shared helper. Of the defaults, only the one for fatal errors answers false.
 */
#include <VorskXML/VorskSAXInterface.h>

#include <utility>

namespace VorskXML {

namespace SAXInterfaceDetail {

// The locator is read at once and its values are kept in the report, so an entry goes on naming
// the place of the error after the parse has moved on. Each call makes a new report; repeated
// messages are not merged.
void Push(SAXInterface::ErrorList& list, const SAXInterface::Locator& locator, const std::u16string& message,
          std::int32_t code)
{
    Vorsk::SmartPtr<SAXInterface::ErrorDefinition> report(new SAXInterface::ErrorDefinition);
    report->Code = code;
    report->Message = message;
    report->ColumnNumber = locator.ColumnNumber();
    report->LineNumber = locator.LineNumber();
    locator.PublicId(report->PublicId);
    locator.SystemId(report->SystemId);
    list.push_back(report);
}

} // namespace SAXInterfaceDetail

SAXInterface::~SAXInterface() = default;

// Asks Item for the whole attribute and moves one string out of the temporary, so every call costs
// a full Item. The index goes to Item unchecked, and whatever `name` held is replaced.
void SAXInterface::Attributes::QualifiedName(std::int32_t index, std::u16string& name) const
{
    AttributeInfo info;
    Item(index, info);
    name = std::move(info.QName);
}

// Works as QualifiedName does; a caller that needs both strings gets them with less work from one
// Item call.
void SAXInterface::Attributes::Value(std::int32_t index, std::u16string& value) const
{
    AttributeInfo info;
    Item(index, info);
    value = std::move(info.Value);
}

bool SAXInterface::DocumentLocator(const Locator&) { return true; }
bool SAXInterface::StartDocument() { return true; }
bool SAXInterface::EndDocument() { return true; }
bool SAXInterface::StartPrefixMapping(const std::u16string&, const std::u16string&) { return true; }
bool SAXInterface::EndPrefixMapping(const std::u16string&) { return true; }

bool SAXInterface::StartElement(const std::u16string&, const std::u16string&, const std::u16string&,
                                const Attributes&)
{
    return true;
}

bool SAXInterface::EndElement(const std::u16string&, const std::u16string&, const std::u16string&) { return true; }
bool SAXInterface::Characters(const std::u16string&) { return true; }
bool SAXInterface::IgnorableWhitespace(const std::u16string&) { return true; }
bool SAXInterface::ProcessingInstruction(const std::u16string&, const std::u16string&) { return true; }
bool SAXInterface::SkippedEntity(const std::u16string&) { return true; }
bool SAXInterface::elementDecl(const std::u16string&, const std::u16string&) { return true; }

bool SAXInterface::attributeDecl(const std::u16string&, const std::u16string&, const std::u16string&,
                                 const std::u16string&, const std::u16string&)
{
    return true;
}

bool SAXInterface::internalEntityDecl(const std::u16string&, const std::u16string&) { return true; }

bool SAXInterface::externalEntityDecl(const std::u16string&, const std::u16string&, const std::u16string&)
{
    return true;
}

bool SAXInterface::notationDecl(const std::u16string&, const std::u16string&, const std::u16string&)
{
    return true;
}

bool SAXInterface::unparsedEntityDecl(const std::u16string&, const std::u16string&, const std::u16string&,
                                      const std::u16string&)
{
    return true;
}

bool SAXInterface::Error(const Locator& locator, const std::u16string& message, std::int32_t code)
{
    PushError(locator, message, code);
    return true;
}

// The report goes into the list before the false answer is given, so the cause can still be looked
// up afterwards.
bool SAXInterface::FatalError(const Locator& locator, const std::u16string& message, std::int32_t code)
{
    PushFatalError(locator, message, code);
    return false;
}

bool SAXInterface::IgnorableWarning(const Locator& locator, const std::u16string& message, std::int32_t code)
{
    PushIgnorableWarning(locator, message, code);
    return true;
}

bool SAXInterface::startDTD(const std::u16string&, const std::u16string&, const std::u16string&) { return true; }
bool SAXInterface::endDTD() { return true; }
bool SAXInterface::startEntity(const std::u16string&) { return true; }
bool SAXInterface::endEntity(const std::u16string&) { return true; }
bool SAXInterface::startCDATA() { return true; }
bool SAXInterface::endCDATA() { return true; }
bool SAXInterface::comment(const std::u16string&) { return true; }

// Files a report without deciding the event's answer, so an override of Error can call it and
// still return what it likes.
void SAXInterface::PushError(const Locator& locator, const std::u16string& message, std::int32_t code)
{
    SAXInterfaceDetail::Push(m_Errors, locator, message, code);
}

void SAXInterface::PushFatalError(const Locator& locator, const std::u16string& message, std::int32_t code)
{
    SAXInterfaceDetail::Push(m_FatalErrors, locator, message, code);
}

void SAXInterface::PushIgnorableWarning(const Locator& locator, const std::u16string& message, std::int32_t code)
{
    SAXInterfaceDetail::Push(m_IgnorableWarnings, locator, message, code);
}

} // namespace VorskXML
