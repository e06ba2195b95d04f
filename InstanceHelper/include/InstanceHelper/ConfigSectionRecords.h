#pragma once
// Reading configuration sections from the instance: one section (code 3)
// or an instances section with its whole tree (code 4).
//
// Wire:
//   RequestRetrieveConfigSection, RequestRetrieveDefaultsAndInstances
//                                the section's configuration path
//   ResultRetrieveConfigSection  envelope; the sent section's binary form
//                                (its values and the IDs and types of its
//                                subsections); IsRecursive (one byte); when
//                                set, every descendant in its binary form,
//                                depth first, parents before children,
//                                siblings in ID order. Written in full also
//                                after an error (the sent section then empty).
//
// Both walks keep their own stack of parents, so the depth of a tree from
// a peer costs heap, never the thread's stack; the reader allocates
// sections only as their bytes arrive.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskConfig/VorskXMLConfig.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <string>

namespace Tolvan {

// The request of code 3 and, with its own name, of code 4.
class INSTANCEHELPER_EXPORT RequestRetrieveConfigSection {
public:
    const std::u16string& GetSection() const noexcept { return m_Section; }
    void SetSection(const std::u16string& path) { m_Section = path; }

private:
    std::u16string m_Section;
};

class INSTANCEHELPER_EXPORT RequestRetrieveDefaultsAndInstances : public RequestRetrieveConfigSection {
};

class INSTANCEHELPER_EXPORT ResultRetrieveConfigSection : public ResultDefaultCommand {
public:
    ResultRetrieveConfigSection();
    ~ResultRetrieveConfigSection() override;

    // The section the instance sends (shared, not copied).
    void Section(const VorskConfig::XMLConfig::ConstSectionPtr& section) { m_Sent = section; }
    // The section the reader built; a new one at every read.
    const VorskConfig::XMLConfig::SectionPtr& Section() const noexcept { return m_Received; }
    bool IsRecursive() const noexcept { return m_IsRecursive; }
    void IsRecursive(bool recursive) noexcept { m_IsRecursive = recursive; }

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&,
                                                                 const ResultRetrieveConfigSection&);
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultRetrieveConfigSection&);

    VorskConfig::XMLConfig::ConstSectionPtr m_Sent;
    VorskConfig::XMLConfig::SectionPtr m_Received;
    bool m_IsRecursive = false;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const RequestRetrieveConfigSection& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      RequestRetrieveConfigSection& request);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                      const ResultRetrieveConfigSection& result);
// A section form the reader cannot take raises the configuration's own
// exceptions (an unknown rule type, a subsection ID given twice).
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream,
                                                      ResultRetrieveConfigSection& result);

} // namespace Tolvan
