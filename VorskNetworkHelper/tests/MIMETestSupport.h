#pragma once
// Helpers of the MIME tests: message texts as counted buffers, sections
// parsed from a text, and the content of a section as bytes.

#include <VorskNetworkHelper/VorskMIMESection.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <string>
#include <vector>

namespace MIMETesting {

inline Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> Text(const std::string& bytes)
{
    return Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>(new Vorsk::ByteStreamBuf(bytes));
}

// One section parsed from the whole text, with the ranges it hands back.
struct ParsedSection {
    explicit ParsedSection(const std::string& bytes)
        : text(Text(bytes)), range(0, static_cast<std::uint32_t>(bytes.size())),
          context{text, fileNames, VorskNetwork::MIMEMessage::MAX_SECTIONS,
                  VorskNetwork::MIMEMessage::Section::MAX_MESSAGE_CANDIDATES},
          section(new VorskNetwork::MIMEMessage::Section(range, context, subRanges))
    {
    }

    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> text;
    VorskNetwork::MIMEMessage::FileNameRegister fileNames;
    VorskNetwork::MIMEMessage::Section::Range range;
    std::vector<VorskNetwork::MIMEMessage::Section::Range> subRanges;
    VorskNetwork::MIMEMessage::Section::ParseContext context;
    Vorsk::SmartPtr<VorskNetwork::MIMEMessage::Section> section;
};

inline std::string Content(const VorskNetwork::MIMEMessage::Section& section,
                           VorskNetwork::MIMEMessage::Section::FORMAT form = VorskNetwork::MIMEMessage::Section::RAW)
{
    Vorsk::ByteStreamBuf target;
    section.GetContent(target, form);
    return target.Bytes();
}

inline std::string Field(VorskNetwork::MIMEMessage::Section& section, const std::string& name)
{
    std::string value;
    section.GetField(name, value);
    return value;
}

} // namespace MIMETesting
