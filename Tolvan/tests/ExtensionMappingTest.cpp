// Extension settings and the extension mapping.

#include "TolvanTestSupport.h"

#include <Tolvan/ExtensionMapping.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace ExtensionMappingTests {

using Tolvan::ExtensionMapping;
using Tolvan::ExtensionSettings;
using Tolvan::ExtensionSettingsPtr;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;
using ZorvoConvertersNS::CONVERTER_TYPE_ENUM;

// A script from its stream form: code, language, path.
VorskCOM::ScriptFile Script(const std::u16string& code, const std::u16string& language, const std::u16string& path)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << code << language << path;
    VorskCOM::ScriptFile script;
    stream >> script;
    return script;
}

ExtensionSettingsPtr Settings(ExtensionSettings::ActionEnum action, CONVERTER_TYPE_ENUM converter,
                              bool useContentType = false)
{
    return new ExtensionSettings(action, ExtensionSettings::ReferenceOnError, false, converter, useContentType,
                                 VorskCOM::ScriptFile());
}

TEST(ExtensionSettings, Record)
{
    const ExtensionSettings none;
    EXPECT_FALSE(none.IsValid());
    EXPECT_EQ(none.Action(), ExtensionSettings::NoAction);
    EXPECT_EQ(none.ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    EXPECT_EQ(none.GetStreamedSize(), 20u);

    const ExtensionSettings ignore(ExtensionSettings::Ignore, ExtensionSettings::NoActionOnError, false,
                                   ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile());
    EXPECT_TRUE(ignore.IsValid());

    const ExtensionSettings settings(ExtensionSettings::Reference, ExtensionSettings::IgnoreOnError, true,
                                     ZorvoConvertersNS::CONVERTER_TYPE_PDF, true, VorskCOM::ScriptFile());
    const std::string bytes = Bytes({2, 0, 0, 0, 2, 0, 0, 0, 1, 7, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0});
    EXPECT_EQ(Hex(Encode(settings)), Hex(bytes));
    EXPECT_EQ(settings.GetStreamedSize(), 20u);
    const auto read = Decode<ExtensionSettings>(bytes);
    EXPECT_TRUE(read == settings);
    EXPECT_TRUE(read.DetectConverter());
    EXPECT_TRUE(read.UseContentType());

    const ExtensionSettings scripted(ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError, false,
                                     ZorvoConvertersNS::CONVERTER_TYPE_CUSTOM, false,
                                     Script(u"x=1", u"JScript", u"/opt/s.js"));
    const std::string scriptedBytes = Encode(scripted);
    EXPECT_EQ(scriptedBytes.size(), scripted.GetStreamedSize());
    EXPECT_EQ(scripted.GetStreamedSize(), 14u + 2 + 6 + 2 + 14 + 2 + 18);
    EXPECT_TRUE(Decode<ExtensionSettings>(scriptedBytes) == scripted);
    EXPECT_EQ(Decode<ExtensionSettings>(scriptedBytes).CustomConverterScript().GetLanguage(), u"JScript");

    // A short record leaves the target as it was.
    ExtensionSettings target = scripted;
    Vorsk::ByteStreamBuf buffer(bytes.substr(0, 15));
    Vorsk::BinaryStream stream(buffer);
    EXPECT_THROW(stream >> target, Vorsk::BinaryStreamGetEOFException);
    EXPECT_TRUE(target == scripted);
}

TEST(ExtensionSettings, Counting)
{
    ExtensionSettingsPtr held = Settings(ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_DOC);
    EXPECT_EQ(held->NbRef(), 1);
    ExtensionSettings copy(*held);
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_TRUE(copy == *held);
}

TEST(ExtensionMapping, NewMapping)
{
    const ExtensionMapping mapping;
    for (const char16_t* extension : {u"doc", u"", u".", u"XYZ"}) {
        const ExtensionSettingsPtr settings = mapping.GetExtensionSettings(extension);
        EXPECT_EQ(settings.Get(), mapping.DefaultExtensionSettings().Get());
        EXPECT_EQ(settings->Action(), ExtensionSettings::Retrieve);
        EXPECT_EQ(settings->ActionOnError(), ExtensionSettings::IgnoreOnError);
        EXPECT_TRUE(settings->DetectConverter());
        EXPECT_FALSE(settings->UseContentType());
        EXPECT_EQ(settings->ConverterType(), ZorvoConvertersNS::CONVERTER_TYPE_NONE);
    }
    const ExtensionSettingsPtr empty = mapping.EmptyExtensionSettings();
    EXPECT_EQ(empty->Action(), ExtensionSettings::Ignore);
    EXPECT_EQ(empty->ActionOnError(), ExtensionSettings::NoActionOnError);
    EXPECT_FALSE(empty->DetectConverter());
    EXPECT_EQ(mapping.ExchangeSettings()->Action(), ExtensionSettings::Ignore);
    // The mapping keeps none of them.
    EXPECT_NE(mapping.EmptyExtensionSettings().Get(), mapping.EmptyExtensionSettings().Get());
    EXPECT_EQ(Hex(Encode(mapping).substr(0, 12)), Hex(std::string(12, '\0')));
}

TEST(ExtensionMapping, Lookups)
{
    ExtensionMapping mapping;
    const ExtensionSettingsPtr doc = Settings(ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_DOC);
    const ExtensionSettingsPtr other = Settings(ExtensionSettings::Ignore, ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    EXPECT_TRUE(mapping.AddExtension(u"doc", doc));
    EXPECT_FALSE(mapping.AddExtension(u"doc", other));
    const auto defaults = mapping.DefaultExtensionSettings().Get();

    EXPECT_EQ(mapping.GetExtensionSettings(u"doc").Get(), doc.Get());
    EXPECT_EQ(mapping.GetExtensionSettings(u"DOC").Get(), defaults);
    EXPECT_EQ(mapping.GetExtensionSettings(u".doc").Get(), defaults);
    EXPECT_EQ(mapping.GetExtensionSettings(u".").Get(), defaults);
    EXPECT_EQ(mapping.GetExtensionSettings(u"").Get(), defaults);

    const ExtensionSettingsPtr none = Settings(ExtensionSettings::Reference, ZorvoConvertersNS::CONVERTER_TYPE_VOID);
    mapping.EmptyExtensionSettings(none);
    EXPECT_EQ(mapping.GetExtensionSettings(u".").Get(), none.Get());
    EXPECT_EQ(mapping.GetExtensionSettings(u"").Get(), none.Get());
    EXPECT_EQ(mapping.EmptyExtensionSettings().Get(), none.Get());
    EXPECT_EQ(mapping.GetExtensionSettings(u"xyz").Get(), defaults);

    // Sharing by name, and names that are missing.
    EXPECT_TRUE(mapping.AddExtension(u"dot", u"doc"));
    EXPECT_EQ(mapping.GetExtensionSettings(u"dot").Get(), doc.Get());
    EXPECT_FALSE(mapping.AddExtension(u"rtf", u"missing"));
    EXPECT_FALSE(mapping.AddContentType("text/rtf", u"missing"));
    EXPECT_FALSE(mapping.AddExtension(u"nul", ExtensionSettingsPtr()));
    EXPECT_FALSE(mapping.AddContentType("a/b", ExtensionSettingsPtr()));
    EXPECT_EQ(mapping.GetExtensionTable().count(u"rtf"), 0u);
    EXPECT_EQ(mapping.GetContentTypeTable().size(), 0u);
}

TEST(ExtensionMapping, ContentTypes)
{
    const ExtensionSettingsPtr text = Settings(ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    const ExtensionSettingsPtr doc = Settings(ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_DOC);
    for (bool flag : {true, false}) {
        ExtensionMapping mapping;
        mapping.DefaultExtensionSettings(Settings(ExtensionSettings::Reference, ZorvoConvertersNS::CONVERTER_TYPE_VOID,
                                                  flag));
        mapping.AddExtension(u"doc", doc);
        mapping.AddContentType("text/plain", text);
        const auto defaults = mapping.DefaultExtensionSettings().Get();
        EXPECT_EQ(mapping.GetExtensionSettings(u"xyz", "text/plain").Get(), flag ? text.Get() : defaults);
        EXPECT_EQ(mapping.GetExtensionSettings(u"xyz", "text/html").Get(), defaults);
        EXPECT_EQ(mapping.GetExtensionSettings(u"xyz", "TEXT/PLAIN").Get(), defaults);
        EXPECT_EQ(mapping.GetExtensionSettings(u"doc", "text/plain").Get(), doc.Get());
        EXPECT_EQ(mapping.GetExtensionSettings(u"", "text/plain").Get(), flag ? text.Get() : defaults);

        // Empty settings without the flag stop the content type.
        mapping.EmptyExtensionSettings(Settings(ExtensionSettings::Ignore, ZorvoConvertersNS::CONVERTER_TYPE_NONE));
        EXPECT_EQ(mapping.GetExtensionSettings(u".", "text/plain")->Action(), ExtensionSettings::Ignore);
    }
}

TEST(ExtensionMapping, WithoutDefaultSettings)
{
    ExtensionMapping mapping;
    mapping.DefaultExtensionSettings(ExtensionSettingsPtr());
    EXPECT_TRUE(mapping.DefaultExtensionSettings().IsNull());
    for (const char16_t* extension : {u"doc", u""}) {
        const ExtensionSettingsPtr settings = mapping.GetExtensionSettings(extension, "text/plain");
        ASSERT_TRUE(settings);
        EXPECT_TRUE(*settings == *ExtensionMapping::NewDefaultSettings());
        ASSERT_TRUE(mapping.GetExtensionSettings(extension));
    }
    // Written with a presence byte 0, read back without default settings.
    ExtensionMapping read;
    Vorsk::ByteStreamBuf buffer(Encode(mapping));
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_TRUE(read.DefaultExtensionSettings().IsNull());
}

TEST(ExtensionMapping, StreamKeepsSharing)
{
    ExtensionMapping mapping;
    const ExtensionSettingsPtr shared = Settings(ExtensionSettings::Retrieve, ZorvoConvertersNS::CONVERTER_TYPE_HTML);
    const ExtensionSettingsPtr own = Settings(ExtensionSettings::Reference, ZorvoConvertersNS::CONVERTER_TYPE_XML);
    mapping.AddExtension(u"htm", shared);
    mapping.AddExtension(u"html", shared);
    mapping.AddContentType("application/xml", own);
    const std::string bytes = Encode(mapping);

    // The form: two settings objects, two extensions, one content type, the
    // default record and two absent settings.
    Vorsk::ByteStreamBuf check(bytes);
    Vorsk::BinaryStream checkStream(check);
    std::uint32_t count;
    checkStream >> count;
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(Hex(bytes.substr(bytes.size() - 2)), Hex(Bytes({0, 0})));

    ExtensionMapping read;
    read.AddExtension(u"old", own);
    read.EmptyExtensionSettings(own);
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_TRUE(buffer.EndOfFile());
    EXPECT_EQ(read.GetExtensionTable().count(u"old"), 0u);
    ASSERT_EQ(read.GetExtensionTable().size(), 2u);
    EXPECT_EQ(read.GetExtensionSettings(u"htm").Get(), read.GetExtensionSettings(u"html").Get());
    EXPECT_NE(read.GetExtensionSettings(u"htm").Get(), shared.Get());
    EXPECT_TRUE(*read.GetExtensionSettings(u"htm") == *shared);
    EXPECT_TRUE(*read.GetContentTypeTable().at("application/xml") == *own);
    EXPECT_EQ(read.GetExtensionSettings(u"htm")->NbRef(), 3); // two entries and this call's pointer
    EXPECT_TRUE(*read.DefaultExtensionSettings() == *mapping.DefaultExtensionSettings());
    EXPECT_EQ(read.EmptyExtensionSettings()->Action(), ExtensionSettings::Ignore);
    EXPECT_NE(read.EmptyExtensionSettings().Get(), read.EmptyExtensionSettings().Get());
    EXPECT_EQ(Encode(read), bytes);
}

TEST(ExtensionMapping, ReaderSkipsUnknownIdentifiersAndKeepsTargetOnError)
{
    ExtensionSettings settings(ExtensionSettings::Retrieve, ExtensionSettings::NoActionOnError, false,
                               ZorvoConvertersNS::CONVERTER_TYPE_TXT, false, VorskCOM::ScriptFile());
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    // One settings object (id 7, then id 7 again: the first is kept), two
    // extensions (one naming id 9, not listed), no content type, no
    // settings of the mapping's own.
    stream << std::uint32_t{2} << std::uint32_t{7} << settings << std::uint32_t{7}
           << ExtensionSettings(ExtensionSettings::Ignore, ExtensionSettings::NoActionOnError, false,
                                ZorvoConvertersNS::CONVERTER_TYPE_NONE, false, VorskCOM::ScriptFile());
    stream << std::uint32_t{2} << std::u16string(u"txt") << std::uint32_t{7} << std::u16string(u"bad")
           << std::uint32_t{9};
    stream << std::uint32_t{0} << false << false << false;
    const std::string bytes = buffer.Bytes();

    ExtensionMapping read;
    {
        Vorsk::ByteStreamBuf in(bytes);
        Vorsk::BinaryStream inStream(in);
        inStream >> read;
    }
    ASSERT_EQ(read.GetExtensionTable().size(), 1u);
    EXPECT_EQ(read.GetExtensionSettings(u"txt")->Action(), ExtensionSettings::Retrieve);

    // Every cut of the form fails with EOF and leaves the mapping alone.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        ExtensionMapping target;
        target.AddExtension(u"keep", ExtensionMapping::NewDefaultSettings());
        Vorsk::ByteStreamBuf in(bytes.substr(0, size));
        Vorsk::BinaryStream inStream(in);
        EXPECT_THROW(inStream >> target, Vorsk::BinaryStreamGetEOFException) << size;
        EXPECT_EQ(target.GetExtensionTable().count(u"keep"), 1u);
        EXPECT_FALSE(target.DefaultExtensionSettings().IsNull());
    }

    // A claimed 2^32 - 1 settings objects over a few bytes end in EOF.
    EXPECT_THROW(Decode<ExtensionSettings>(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1})), Vorsk::BinaryStreamGetEOFException);
    ExtensionMapping huge;
    Vorsk::ByteStreamBuf hugeBuffer(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}));
    Vorsk::BinaryStream hugeStream(hugeBuffer);
    EXPECT_THROW(hugeStream >> huge, Vorsk::BinaryStreamGetEOFException);
}

std::u16string Widen(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

TEST(ExtensionMapping, MimeTypes)
{
    std::ifstream input("/etc/mime.types");
    if (!input)
        GTEST_SKIP() << "/etc/mime.types is missing (package media-types)";
    // One settings object per media type, shared by its extensions and the
    // media type.
    ExtensionMapping mapping;
    std::map<std::u16string, std::string> typeOfExtension;
    std::string line;
    int types = 0;
    while (std::getline(input, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream words(line);
        std::string type;
        std::string extension;
        words >> type;
        ExtensionSettingsPtr settings(new ExtensionSettings(
            static_cast<ExtensionSettings::ActionEnum>(1 + types % 3), ExtensionSettings::IgnoreOnError, types % 2 == 0,
            static_cast<CONVERTER_TYPE_ENUM>(types % 17), true,
            Script(Widen(type), u"JScript", u"")));
        bool any = false;
        while (words >> extension) {
            const std::u16string wide = Widen(extension);
            if (mapping.AddExtension(wide, settings))
                typeOfExtension[wide] = type;
            any = true;
        }
        if (any) {
            mapping.AddContentType(type, settings);
            ++types;
        }
    }
    ASSERT_GT(types, 500);
    ASSERT_GT(typeOfExtension.size(), 1000u);

    const std::string bytes = Encode(mapping);
    ExtensionMapping read;
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    stream >> read;
    EXPECT_EQ(Encode(read), bytes);
    ASSERT_EQ(read.GetExtensionTable().size(), typeOfExtension.size());
    std::map<const ExtensionSettings*, const ExtensionSettings*> readOfOriginal;
    for (const auto& [extension, type] : typeOfExtension) {
        const ExtensionSettingsPtr original = mapping.GetExtensionSettings(extension);
        const ExtensionSettingsPtr settings = read.GetExtensionSettings(extension, type);
        ASSERT_TRUE(*settings == *original) << Vorsk::Testing::Utf8(extension);
        EXPECT_EQ(settings->CustomConverterScript().GetCode(), Widen(type));
        // Extensions that shared an object before share one after.
        const auto [entry, added] = readOfOriginal.emplace(original.Get(), settings.Get());
        ASSERT_EQ(entry->second, settings.Get());
    }
    for (const auto& [type, settings] : read.GetContentTypeTable())
        EXPECT_EQ(settings->CustomConverterScript().GetCode(), Widen(type));
}

} // namespace ExtensionMappingTests
