#pragma once
// The document summary of a WordPerfect document, read from its summary
// packet: creation date, descriptive name and type, subject, author,
// typist, abstract, account and keywords.
//
// 5.x packet (type 1): nine strings ended by a byte 0, each cut at its
// limit of bytes (26, 68, 21, 161, 61, 61, 781, 161, 161; the byte read at
// the limit is consumed and dropped), then 0xFF and a 10-byte packed date.
// String 1 is read but not kept. A packet under 71 bytes gives an empty
// summary; a read past the end or a damaged string ends the reading and
// keeps what was read.
//
// 6.x packet (type 0x12): entries of length u16 (the whole entry), tag
// u16, a u16 not used, a name of 16-bit units ended by a unit 0, and the
// data. Tag 14 holds the packed date; tags 1, 2, 5, 17, 18, 26, 46 and 48
// hold texts of 16-bit WordPerfect 6 characters (set in the high byte). An
// entry shorter than its 8-byte head or whose name runs past its end, an
// entry with empty or missing data, and a packet under 8 bytes end the
// reading. Read errors of the 6.x packet are not caught.
//
// Packed date: year u16, month (1-12), day, hour, minute; a date with a
// zero year, month or day is no date, an invalid one is dropped. The date
// is local time.
//
// Texts go through the version's text parser into a text device, with the
// white space at both ends removed. The stop flag ends 5.x strings early
// and stops the parsers (StopException).

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace ZorvoConvertersNS {

class DocumentInfo;
class WP5GeneralIndex;
class WP6Index;

class ZORVOCONVERTERS_EXPORT WPDocumentSummary : public Vorsk::RefCounted {
public:
    ~WPDocumentSummary() override;

    // 0 when the packet gives no date.
    const Vorsk::DateTime& CreationDate() const { return m_CreationDate; }
    const std::u16string& DescriptiveName() const { return m_DescriptiveName; }
    const std::u16string& DescriptiveType() const { return m_DescriptiveType; }
    const std::u16string& Subject() const { return m_Subject; }
    const std::u16string& Author() const { return m_Author; }
    const std::u16string& Typist() const { return m_Typist; }
    const std::u16string& Abstract() const { return m_Abstract; }
    const std::u16string& Account() const { return m_Account; }
    const std::u16string& Keywords() const { return m_Keywords; }

    // Sets the field "CreationDate" (always), and the title, the author and
    // the fields "Subject" and "Keywords" from those that are not empty.
    void CopyTo(DocumentInfo& info) const;

protected:
    WPDocumentSummary() = default;

    Vorsk::DateTime m_CreationDate{0};
    std::u16string m_DescriptiveName;
    std::u16string m_DescriptiveType;
    std::u16string m_Subject;
    std::u16string m_Author;
    std::u16string m_Typist;
    std::u16string m_Abstract;
    std::u16string m_Account;
    std::u16string m_Keywords;
};

class ZORVOCONVERTERS_EXPORT WP5DocumentSummary : public WPDocumentSummary {
public:
    // The smallest packet that is read.
    static constexpr std::uint32_t MIN_PACKET_SIZE = 71;

    // Reads the packet `entry` lists from `input`. `temporaryPath`: the
    // folder of the text conversions' scratch buffer.
    WP5DocumentSummary(Vorsk::BinaryStreamBuf& input, const std::string& temporaryPath,
                       const WP5GeneralIndex& entry, const std::atomic<bool>& stopFlag);
    ~WP5DocumentSummary() override;
};

class ZORVOCONVERTERS_EXPORT WP6DocumentSummary : public WPDocumentSummary {
public:
    WP6DocumentSummary(Vorsk::BinaryStreamBuf& input, const std::string& temporaryPath, const WP6Index& entry,
                       const std::atomic<bool>& stopFlag);
    ~WP6DocumentSummary() override;
};

} // namespace ZorvoConvertersNS
