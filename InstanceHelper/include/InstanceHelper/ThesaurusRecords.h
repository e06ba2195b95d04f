#pragma once
// A physical index's thesaurus as its XML text: read (code 33) and replaced
// (code 34). The records carry the text without looking into it.
//
// Wire:
//   RequestLoadThesaurus  PhysicalIndexID (u16)
//   ResultLoadThesaurus   envelope; without an error, ThesaurusAsXML (narrow
//                         string: u16 length, or 0xFFFF and a u32 length,
//                         then the bytes), StemmingType (32 bits)
//   RequestSaveThesaurus  PhysicalIndexID (u16), ThesaurusAsXML
// Code 34 is answered by the envelope alone.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class INSTANCEHELPER_EXPORT RequestLoadThesaurus {
public:
    std::uint16_t PhysicalIndexID() const noexcept { return m_PhysicalIndexID; }
    void PhysicalIndexID(std::uint16_t id) noexcept { m_PhysicalIndexID = id; }

private:
    std::uint16_t m_PhysicalIndexID = 0xFFFF;
};

class INSTANCEHELPER_EXPORT RequestSaveThesaurus : public RequestLoadThesaurus {
public:
    const std::string& ThesaurusAsXML() const noexcept { return m_ThesaurusAsXML; }
    void ThesaurusAsXML(const std::string& xml) { m_ThesaurusAsXML = xml; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, RequestSaveThesaurus&);

    std::string m_ThesaurusAsXML;
};

class INSTANCEHELPER_EXPORT ResultLoadThesaurus : public ResultDefaultCommand {
public:
    // No stemmer: the value past the language library's stemmers.
    static constexpr auto DEFAULT_STEMMING_TYPE = static_cast<VorskLanguage::Language::StemmingType>(4);

    ResultLoadThesaurus() = default;
    ResultLoadThesaurus(const ResultLoadThesaurus&) = default;
    ResultLoadThesaurus& operator=(const ResultLoadThesaurus&) = default;
    ~ResultLoadThesaurus() override;

    const std::string& ThesaurusAsXML() const noexcept { return m_ThesaurusAsXML; }
    void ThesaurusAsXML(const std::string& xml) { m_ThesaurusAsXML = xml; }
    VorskLanguage::Language::StemmingType StemmingType() const noexcept { return m_StemmingType; }
    void StemmingType(VorskLanguage::Language::StemmingType type) noexcept { m_StemmingType = type; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultLoadThesaurus&);

    std::string m_ThesaurusAsXML;
    VorskLanguage::Language::StemmingType m_StemmingType = DEFAULT_STEMMING_TYPE;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestLoadThesaurus& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestLoadThesaurus& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RequestSaveThesaurus& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RequestSaveThesaurus& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultLoadThesaurus& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultLoadThesaurus& result);

} // namespace Tolvan
