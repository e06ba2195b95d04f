#pragma once
// Helpers of the XML library's tests.

#include "VorskTestSupport.h"

#include <VorskXML/VorskSAXInterface.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <string>
#include <vector>

namespace VorskXMLTesting {

// Records every event as one line of UTF-8 text.
class EventRecorder : public VorskXML::SAXInterface {
public:
    std::vector<std::string> events;
    // Answer false to the event whose line starts with this text.
    std::string stopAt;

    bool DocumentLocator(const Locator& locator) override;
    bool StartDocument() override { return Note("startDocument"); }
    bool EndDocument() override { return Note("endDocument"); }
    bool StartPrefixMapping(const std::u16string& prefix, const std::u16string& uri) override;
    bool EndPrefixMapping(const std::u16string& prefix) override;
    bool StartElement(const std::u16string& uri, const std::u16string& local, const std::u16string& qualified,
                      const Attributes& attributes) override;
    bool EndElement(const std::u16string& uri, const std::u16string& local, const std::u16string& qualified) override;
    bool Characters(const std::u16string& text) override;
    bool ProcessingInstruction(const std::u16string& target, const std::u16string& data) override;
    bool SkippedEntity(const std::u16string& name) override;
    bool elementDecl(const std::u16string& name, const std::u16string& model) override;
    bool attributeDecl(const std::u16string& element, const std::u16string& attribute, const std::u16string& type,
                       const std::u16string& mode, const std::u16string& value) override;
    bool internalEntityDecl(const std::u16string& name, const std::u16string& value) override;
    bool externalEntityDecl(const std::u16string& name, const std::u16string& publicId,
                            const std::u16string& systemId) override;
    bool notationDecl(const std::u16string& name, const std::u16string& publicId,
                      const std::u16string& systemId) override;
    bool unparsedEntityDecl(const std::u16string& name, const std::u16string& publicId,
                            const std::u16string& systemId, const std::u16string& notation) override;
    bool startDTD(const std::u16string& name, const std::u16string& publicId,
                  const std::u16string& systemId) override;
    bool endDTD() override { return Note("endDTD"); }
    bool startCDATA() override { return Note("startCDATA"); }
    bool endCDATA() override { return Note("endCDATA"); }
    bool comment(const std::u16string& text) override;

    // The position of the last event, from the document locator.
    std::string Position() const;

private:
    bool Note(const std::string& event);

    const Locator* m_Locator = nullptr;
};

// A buffer holding `bytes`.
inline Vorsk::ByteStreamBuf Buffer(const std::string& bytes) { return Vorsk::ByteStreamBuf(bytes); }

// UTF-16LE bytes of a UTF-8 text, with the byte-order mark when asked.
std::string Utf16LE(const std::string& utf8, bool mark);

} // namespace VorskXMLTesting
