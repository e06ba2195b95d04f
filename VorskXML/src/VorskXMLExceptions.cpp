#include <VorskXML/VorskXMLExceptions.h>

#include <new>

namespace VorskXML {

XMLException::~XMLException() = default;

// Each class copies and throws through its record-sharing constructor.
// Throwing a prvalue constructs the exception object in place, so the
// shared record survives the throw.

Vorsk::BaseException* XMLException::Copy() const
{
    return new (std::nothrow) XMLException(*this, SharedRecord{});
}

void XMLException::Throw() const { throw XMLException(*this, SharedRecord{}); }

Vorsk::BaseException* XMLParsingException::Copy() const
{
    return new (std::nothrow) XMLParsingException(*this, SharedRecord{});
}

void XMLParsingException::Throw() const { throw XMLParsingException(*this, SharedRecord{}); }

Vorsk::BaseException* XMLMSXMLCreationException::Copy() const
{
    return new (std::nothrow) XMLMSXMLCreationException(*this, SharedRecord{});
}

void XMLMSXMLCreationException::Throw() const { throw XMLMSXMLCreationException(*this, SharedRecord{}); }

Vorsk::BaseException* XMLEntitiesInvalidInputStringException::Copy() const
{
    return new (std::nothrow) XMLEntitiesInvalidInputStringException(*this, SharedRecord{});
}

void XMLEntitiesInvalidInputStringException::Throw() const
{
    throw XMLEntitiesInvalidInputStringException(*this, SharedRecord{});
}

} // namespace VorskXML
