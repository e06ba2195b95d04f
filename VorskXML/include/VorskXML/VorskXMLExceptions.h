#pragma once
// The errors of the XML library.
//
// XMLException is the root; its texts come from the library's catalogue
// (module "VorskXML", <VorskXML/VorskXMLMessageIds.h>). Unlike most
// families, Copy and Throw keep the message record as well as the text
// (a parse error carried to another thread still names its message and
// parameters); the copy constructor keeps the text only, and assignment
// copies the text and shares the record.

#include <VorskXML/VorskXMLExport.h>

#include <VorskBase/VorskException.h>

#include <cstdint>
#include <string>

namespace VorskXML {

class VORSKXML_EXPORT XMLException : public Vorsk::Exception {
public:
    XMLException() = default;
    explicit XMLException(const char16_t* text) : Vorsk::Exception(text) {}
    explicit XMLException(const std::u16string& text) : Vorsk::Exception(text) {}
    explicit XMLException(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info) : Vorsk::Exception(info) {}
    XMLException(const XMLException& other) : Vorsk::Exception(other) {}
    XMLException& operator=(const XMLException&) = default;
    ~XMLException() override;

    Vorsk::BaseException* Copy() const override;
    [[noreturn]] void Throw() const override;

protected:
    // A copy that shares the message record of `other`.
    struct SharedRecord {};
    XMLException(const XMLException& other, SharedRecord) : Vorsk::Exception(other)
    {
        Vorsk::BaseException::operator=(other);
    }
};

// The reader could not parse a document: it was not well-formed, a
// callback asked to stop, or the reader gave up. The text is empty; the
// detail is in the handler's error lists. Line and column tell where the
// reader stopped (1-based; 0 when it did not start).
class VORSKXML_EXPORT XMLParsingException : public XMLException {
public:
    XMLParsingException() = default;
    explicit XMLParsingException(const std::u16string& text, std::int32_t line = 0, std::int32_t column = 0)
        : XMLException(text), m_Line(line), m_Column(column)
    {
    }
    XMLParsingException(const XMLParsingException& other)
        : XMLException(other), m_Line(other.m_Line), m_Column(other.m_Column)
    {
    }
    XMLParsingException& operator=(const XMLParsingException&) = default;

    Vorsk::BaseException* Copy() const override;
    [[noreturn]] void Throw() const override;

    std::int32_t Line() const { return m_Line; }
    std::int32_t Column() const { return m_Column; }

private:
    XMLParsingException(const XMLParsingException& other, SharedRecord)
        : XMLException(other, SharedRecord{}), m_Line(other.m_Line), m_Column(other.m_Column)
    {
    }

    std::int32_t m_Line = 0;
    std::int32_t m_Column = 0;
};

// No XML reader could be made (message READER_NOT_INSTALLED).
class VORSKXML_EXPORT XMLMSXMLCreationException : public XMLException {
public:
    explicit XMLMSXMLCreationException(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info) : XMLException(info) {}
    XMLMSXMLCreationException(const XMLMSXMLCreationException& other) : XMLException(other) {}
    XMLMSXMLCreationException& operator=(const XMLMSXMLCreationException&) = default;

    Vorsk::BaseException* Copy() const override;
    [[noreturn]] void Throw() const override;

private:
    XMLMSXMLCreationException(const XMLMSXMLCreationException& other, SharedRecord)
        : XMLException(other, SharedRecord{})
    {
    }
};

// Entities::Unescape met a bad entity and was asked to throw (message
// INVALID_UNESCAPE_INPUT).
class VORSKXML_EXPORT XMLEntitiesInvalidInputStringException : public XMLException {
public:
    explicit XMLEntitiesInvalidInputStringException(const Vorsk::SmartPtr<Vorsk::MessageInfo>& info)
        : XMLException(info)
    {
    }
    XMLEntitiesInvalidInputStringException(const XMLEntitiesInvalidInputStringException& other)
        : XMLException(other)
    {
    }
    XMLEntitiesInvalidInputStringException& operator=(const XMLEntitiesInvalidInputStringException&) = default;

    Vorsk::BaseException* Copy() const override;
    [[noreturn]] void Throw() const override;

private:
    XMLEntitiesInvalidInputStringException(const XMLEntitiesInvalidInputStringException& other, SharedRecord)
        : XMLException(other, SharedRecord{})
    {
    }
};

} // namespace VorskXML
