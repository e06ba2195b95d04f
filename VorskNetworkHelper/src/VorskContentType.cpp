#include <VorskNetworkHelper/VorskContentType.h>

#include <VorskBase/VorskString.h>

#include <array>
#include <utility>

namespace VorskNetwork {

namespace {

struct Tables {
    std::array<std::string, 15> names;
    ContentType::IDMap ids;
    ContentType::NameMap byName;

    Tables()
    {
        static constexpr std::pair<ContentType::CONTENT_TYPE, const char*> ROWS[] = {
            {ContentType::UNKNOWN, ""},
            {ContentType::TEXT_PLAIN, "text/plain"},
            {ContentType::TEXT_HTML, "text/html"},
            {ContentType::MESSAGE_RFC822, "message/rfc822"},
            {ContentType::APPLICATION_POSTSCRIPT, "application/postscript"},
            {ContentType::APPLICATION_RTF, "application/rtf"},
            {ContentType::APPLICATION_PDF, "application/pdf"},
            {ContentType::APPLICATION_ZIP, "application/zip"},
            {ContentType::APPLICATION_MSWORD, "application/msword"},
            {ContentType::IMAGE_JPEG, "image/jpeg"},
            {ContentType::IMAGE_GIF, "image/gif"},
            {ContentType::AUDIO_BASIC, "audio/basic"},
            {ContentType::VIDEO_MPEG, "video/mpeg"},
            {ContentType::VIDEO_QUICKTIME, "video/quicktime"},
            {ContentType::APPLICATION_OCTET_STREAM, "application/octet-stream"},
        };
        for (std::size_t i = 0; i < names.size(); ++i) {
            names[i] = ROWS[i].second;
            ids.emplace(ROWS[i].first, &names[i]);
            byName.emplace(&names[i], ROWS[i].first);
        }
    }
};

// Built on first use; C++ makes that one-time construction thread-safe.
const Tables& TheTables()
{
    static const Tables tables;
    return tables;
}

} // namespace

const std::string& ContentType::ContentTypeName(CONTENT_TYPE type)
{
    const Tables& tables = TheTables();
    const auto found = tables.ids.find(type);
    return found != tables.ids.end() ? *found->second : tables.names[0];
}

ContentType::CONTENT_TYPE ContentType::ContentTypeID(const std::string& name)
{
    const std::string lower = Vorsk::ToLower(name);
    const NameMap& byName = TheTables().byName;
    const auto found = byName.find(&lower);
    return found != byName.end() ? found->second : UNKNOWN;
}

const ContentType::NameMap& ContentType::GetContentTypeNameMap()
{
    return TheTables().byName;
}

const ContentType::IDMap& ContentType::GetContentTypeIDMap()
{
    return TheTables().ids;
}

} // namespace VorskNetwork
