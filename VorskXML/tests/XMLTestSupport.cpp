/*
 * Turns SAX callbacks into lines of UTF-8 text that a test can compare with an expected list. The
 * event handlers here format their arguments and return the answer of Note, which both stores the
 * line and applies stopAt. DocumentLocator records no line: it keeps the pointer that Position
 * reads later. Utf16LE stands apart and builds input bytes.
 */
#include "XMLTestSupport.h"

#include <Platform/Utf8.h>

namespace VorskXMLTesting {

using Vorsk::Testing::Utf8;

bool EventRecorder::Note(const std::string& event)
{
    // Stored before the test below, so the event that answers false is still the last entry of the
    // list.
    events.push_back(event);
    // An empty stopAt would be a prefix of every line, hence the separate test. With "end {" the
    // line "end {}a a" answers false, while "endDocument" answers true.
    return stopAt.empty() || event.compare(0, stopAt.size(), stopAt) != 0;
}

bool EventRecorder::DocumentLocator(const Locator& locator)
{
    // Only the address is kept, so Position may be called only while the locator is still alive.
    m_Locator = &locator;
    return true;
}

std::string EventRecorder::Position() const
{
    if (m_Locator == nullptr)
        return "?";
    return std::to_string(m_Locator->LineNumber()) + ":" + std::to_string(m_Locator->ColumnNumber());
}

bool EventRecorder::StartPrefixMapping(const std::u16string& prefix, const std::u16string& uri)
{
    return Note("prefix " + Utf8(prefix) + "=" + Utf8(uri));
}

bool EventRecorder::EndPrefixMapping(const std::u16string& prefix) { return Note("endPrefix " + Utf8(prefix)); }

bool EventRecorder::StartElement(const std::u16string& uri, const std::u16string& local,
                                 const std::u16string& qualified, const Attributes& attributes)
{
    // For uri "u", local "a" and qualified "p:a" the line begins "start {u}a p:a"; an empty uri
    // leaves "{}".
    std::string event = "start {" + Utf8(uri) + "}" + Utf8(local) + " " + Utf8(qualified);
    AttributeInfo info;
    for (std::int32_t i = 0; i < attributes.Length(); ++i) {
        attributes.Item(i, info);
        // Appended in index order, so expected lines must list attributes as the reader numbers
        // them, for example " [{}id id CDATA=1]".
        event += " [{" + Utf8(info.NamespaceURI) + "}" + Utf8(info.LocalName) + " " + Utf8(info.QName) + " " +
                 Utf8(info.Type) + "=" + Utf8(info.Value) + "]";
    }
    return Note(event);
}

bool EventRecorder::EndElement(const std::u16string& uri, const std::u16string& local,
                               const std::u16string& qualified)
{
    return Note("end {" + Utf8(uri) + "}" + Utf8(local) + " " + Utf8(qualified));
}

// Calls are not joined: text delivered in two pieces gives two lines.
bool EventRecorder::Characters(const std::u16string& text) { return Note("text " + Utf8(text)); }

bool EventRecorder::ProcessingInstruction(const std::u16string& target, const std::u16string& data)
{
    return Note("pi " + Utf8(target) + " " + Utf8(data));
}

bool EventRecorder::SkippedEntity(const std::u16string& name) { return Note("skipped " + Utf8(name)); }

bool EventRecorder::elementDecl(const std::u16string& name, const std::u16string& model)
{
    return Note("elementDecl " + Utf8(name) + " " + Utf8(model));
}

bool EventRecorder::attributeDecl(const std::u16string& element, const std::u16string& attribute,
                                  const std::u16string& type, const std::u16string& mode,
                                  const std::u16string& value)
{
    // Empty arguments keep their separator, so a declaration with an empty value ends in a space.
    return Note("attributeDecl " + Utf8(element) + " " + Utf8(attribute) + " " + Utf8(type) + " " + Utf8(mode) +
                " " + Utf8(value));
}

bool EventRecorder::internalEntityDecl(const std::u16string& name, const std::u16string& value)
{
    return Note("internalEntityDecl " + Utf8(name) + "=" + Utf8(value));
}

bool EventRecorder::externalEntityDecl(const std::u16string& name, const std::u16string& publicId,
                                       const std::u16string& systemId)
{
    return Note("externalEntityDecl " + Utf8(name) + " " + Utf8(publicId) + " " + Utf8(systemId));
}

bool EventRecorder::notationDecl(const std::u16string& name, const std::u16string& publicId,
                                 const std::u16string& systemId)
{
    return Note("notationDecl " + Utf8(name) + " " + Utf8(publicId) + " " + Utf8(systemId));
}

bool EventRecorder::unparsedEntityDecl(const std::u16string& name, const std::u16string& publicId,
                                       const std::u16string& systemId, const std::u16string& notation)
{
    return Note("unparsedEntityDecl " + Utf8(name) + " " + Utf8(publicId) + " " + Utf8(systemId) + " " +
                Utf8(notation));
}

bool EventRecorder::startDTD(const std::u16string& name, const std::u16string& publicId,
                             const std::u16string& systemId)
{
    return Note("startDTD " + Utf8(name) + " " + Utf8(publicId) + " " + Utf8(systemId));
}

bool EventRecorder::comment(const std::u16string& text) { return Note("comment " + Utf8(text)); }

std::string Utf16LE(const std::string& utf8, bool mark)
{
    const std::u16string wide = Platform::WidenUtf8(utf8);
    std::string bytes = mark ? std::string("\xFF\xFE") : std::string();
    for (const char16_t unit : wide) {
        // Low byte first whatever the host's byte order: U+20AC becomes AC 20. A character outside
        // the basic plane is two units, so four bytes.
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    return bytes;
}

} // namespace VorskXMLTesting
