#pragma once
// What the index tells a caller about one document it holds: the dates,
// flags, counters, checksum and texts that the URI store keeps for it, and
// its access rights when the caller asked for them. Crawlers use it to
// decide whether a document changed since it was indexed. A plain value:
// no stream form, copies are member-wise.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/SecurityAccess.h>

#include <VorskCore/VorskDateTime.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class TOLVAN_EXPORT DocumentInformation {
public:
    const Vorsk::DateTime& GetModifiedDate() const { return m_ModifiedDate; }
    void SetModifiedDate(const Vorsk::DateTime& date) { m_ModifiedDate = date; }
    const Vorsk::DateTime& GetRetrievedDate() const { return m_RetrievedDate; }
    void SetRetrievedDate(const Vorsk::DateTime& date) { m_RetrievedDate = date; }
    bool GetIsReference() const { return m_IsReference; }
    void SetIsReference(bool isReference) { m_IsReference = isReference; }
    bool GetConversionFailed() const { return m_ConversionFailed; }
    void SetConversionFailed(bool failed) { m_ConversionFailed = failed; }
    // The deletion counter the URI store keeps for the document.
    std::uint16_t GetDeleteCount() const { return m_DeleteCount; }
    void SetDeleteCount(std::uint16_t count) { m_DeleteCount = count; }
    std::uint32_t GetDepth() const { return m_Depth; }
    void SetDepth(std::uint32_t depth) { m_Depth = depth; }
    // Filled only when the caller asks for the access rights.
    const SecurityAccess& GetSecurityAccess() const { return m_SecurityAccess; }
    void SetSecurityAccess(const SecurityAccess& access) { m_SecurityAccess = access; }
    std::uint32_t GetCRC() const { return m_CRC; }
    void SetCRC(std::uint32_t crc) { m_CRC = crc; }
    // The entity tag the document's web server gave for it.
    const std::string& GetETag() const { return m_ETag; }
    void SetETag(const std::string& tag) { m_ETag = tag; }
    const std::u16string& GetURICaption() const { return m_URICaption; }
    void SetURICaption(const std::u16string& caption) { m_URICaption = caption; }
    // The URI with the letter case the document gave it.
    const std::u16string& GetOriginalCasingURI() const { return m_OriginalCasingURI; }
    void SetOriginalCasingURI(const std::u16string& uri) { m_OriginalCasingURI = uri; }

private:
    Vorsk::DateTime m_ModifiedDate;
    Vorsk::DateTime m_RetrievedDate;
    bool m_IsReference = false;
    bool m_ConversionFailed = false;
    std::uint16_t m_DeleteCount = 0;
    std::uint32_t m_Depth = 0;
    SecurityAccess m_SecurityAccess;
    std::uint32_t m_CRC = 0;
    std::string m_ETag;
    std::u16string m_URICaption;
    std::u16string m_OriginalCasingURI;
};

} // namespace Tolvan
