#pragma once
// ContentType: the fixed table of the MIME content types that the network
// helpers know by number. A MIME section keeps its type as such a number
// beside the full Content-Type text; the outgoing mail composer writes type
// names from it.
//
// The tables are built once, on first use, and never change afterwards, so
// any number of threads may read them.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace VorskNetwork {

class VORSKNETWORKHELPER_EXPORT ContentType {
public:
    enum CONTENT_TYPE : std::int32_t {
        UNKNOWN = -1, // the empty name
        TEXT_PLAIN = 0,
        TEXT_HTML = 1,
        MESSAGE_RFC822 = 2,
        APPLICATION_POSTSCRIPT = 3,
        APPLICATION_RTF = 4,
        APPLICATION_PDF = 5,
        APPLICATION_ZIP = 6,
        APPLICATION_MSWORD = 7,
        IMAGE_JPEG = 8,
        IMAGE_GIF = 9,
        AUDIO_BASIC = 10,
        VIDEO_MPEG = 11,
        VIDEO_QUICKTIME = 12,
        APPLICATION_OCTET_STREAM = 13,
    };

    // Identifier to name, all 15 rows (-1 included), ordered by identifier.
    using IDMap = std::map<CONTENT_TYPE, const std::string*>;
    // Name to identifier, all 15 rows, ordered by the names' bytes: the
    // empty name (-1) comes first.
    using NameMap =
        std::map<const std::string*, CONTENT_TYPE, Vorsk::DereferenceCompare<const std::string*, std::less<std::string>>>;

    ContentType() = default;
    ContentType& operator=(const ContentType&) { return *this; }

    // The lower-case name; the empty name for -1 and for a number without a row.
    static const std::string& ContentTypeName(CONTENT_TYPE type);
    // The identifier of a whole name, compared with "A" to "Z" lower-cased;
    // -1 for any other text (a name followed by parameters included).
    static CONTENT_TYPE ContentTypeID(const std::string& name);

    static const NameMap& GetContentTypeNameMap();
    static const IDMap& GetContentTypeIDMap();
};

} // namespace VorskNetwork
