// Validating a configuration: the entry point, the global section, the
// custom converters and converters, directories, mail addresses, host
// names and document extensions.

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include "ConfigPatterns.h"
#include "ConfigValidationSupport.h"

#include <VorskBase/VorskString.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>

#include <algorithm>
#include <set>

namespace Tolvan {

namespace {

// The two script languages of post-conversion scripts and custom
// converters; not exported.
const std::u16string SCRIPT_LANGUAGE_VBSCRIPT = u"vbscript";
const std::u16string SCRIPT_LANGUAGE_JSCRIPT = u"jscript";

bool IsPathOfFile(const std::string& path)
{
    return VorskFile::PathT<char>(path).IsFile();
}

} // namespace

bool ConfigHelpers::IsScriptLanguage(const std::u16string& language)
{
    return language == SCRIPT_LANGUAGE_VBSCRIPT || language == SCRIPT_LANGUAGE_JSCRIPT;
}

bool ConfigHelpers::ValidateConfig(const XMLConfig& config, const std::u16string& /*unused*/,
                                   std::u16string& errorContext, std::u16string& errorText, bool skipNames)
{
    std::u16string context;
    try {
        const SectionPtr global = config.GetSection(SECTION_SEPARATOR)->GetSection(SECTION_NAME_GLOBAL);
        ValidateGlobal(global, ConfigValidation::ALL, context);
        ValidateConverters(config, skipNames, ConfigValidation::ALL, context);
        ValidatePhysicalIndexes(config, global, skipNames, ConfigValidation::ALL, context);
        return true;
    } catch (const Vorsk::Exception& error) {
        errorContext = context;
        errorText = error.What();
        return false;
    }
}

std::u16string ConfigHelpers::CheckStringValue(const XMLConfig::Section& section, const std::u16string& name,
                                               bool allowEmpty)
{
    std::u16string text = section.GetConstValue(name)->AsWString();
    Vorsk::StripBlanks(text);
    if (text.empty() && !allowEmpty)
        ThrowInvalid(InstanceMsg::VALUE_EMPTY, __LINE__, name);
    return text;
}

void ConfigHelpers::ValidateGlobal(const SectionPtr& global, std::uint32_t mask, std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::GLOBAL))
        return;
    context = SECTION_GLOBAL;
    for (const std::u16string* name : {&LOG_FILES_PATH_NAME, &INDEX_FILES_PATH_NAME, &CONVERTER_FILES_PATH,
                                       &CRAWLER_FILES_PATH})
        CheckStringValue(*global, *name, false);
    CheckStringValue(*global, MAPI_PROFILE_NAME, true);
    ValidateCustomConverters(global->GetConstSection(SECTION_TYPE_CUSTOMCONVERTERS), mask, context);

    const std::string scriptPath = global->GetConstValue(POSTCONVERSION_SCRIPT_PATH)->AsString();
    const std::u16string language = Vorsk::ToLower(global->GetConstValue(POSTCONVERSION_SCRIPT_LANGUAGE)->AsWString());
    if (!scriptPath.empty()) {
        if (!IsPathOfFile(scriptPath))
            ThrowInvalid(InstanceMsg::POST_CONVERSION_INVALID_PATH, __LINE__);
        if (!IsScriptLanguage(language))
            ThrowInvalid(InstanceMsg::POST_CONVERSION_INVALID_LANGUAGE, __LINE__);
    }
    RemoveMailAddressBlanks(global);
}

void ConfigHelpers::ValidateCustomConverters(const ConstSectionPtr& customConverters, std::uint32_t mask,
                                             std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::CUSTOM_CONVERTERS))
        return;
    std::vector<std::u16string> ids;
    customConverters->EnumSections(ids, SECTION_TYPE_CUSTOMCONVERTER);
    for (const std::u16string& id : ids) {
        const ConstSectionPtr converter = customConverters->GetConstSection(id);
        context = FullPath(*converter);
        const std::u16string name = converter->GetConstValue(NAME)->AsWString();
        const std::string scriptPath = converter->GetConstValue(CUSTOM_CONVERTER_SCRIPT_PATH)->AsString();
        const std::u16string language =
            Vorsk::ToLower(converter->GetConstValue(CUSTOM_CONVERTER_SCRIPT_LANGUAGE)->AsWString());
        if (scriptPath.empty() || !IsPathOfFile(scriptPath))
            ThrowInvalid(InstanceMsg::CUSTOM_CONVERTER_INVALID_PATH, __LINE__, name);
        if (!IsScriptLanguage(language))
            ThrowInvalid(InstanceMsg::CUSTOM_CONVERTER_INVALID_LANGUAGE, __LINE__, name);
    }
}

void ConfigHelpers::ValidateConverters(const XMLConfig& config, bool skipNames, std::uint32_t mask,
                                       std::u16string& context)
{
    // As for the physical indexes: values without the group have none.
    if (!ConfigValidation::Runs(mask, ConfigValidation::CONVERTERS) || !config.SectionExists(SECTION_CONVERTERS))
        return;
    std::vector<std::u16string> ids;
    config.GetConstSection(SECTION_CONVERTERS)->EnumSections(ids, SECTION_TYPE_CONVERTER);
    ConfigValidation::DisplayNames names;
    for (const std::u16string& id : ids) {
        context = SECTION_CONVERTERS + SECTION_SEPARATOR + id;
        const ConstSectionPtr converter = config.GetConstSection(context);
        if (!skipNames)
            names.Add(*converter);
    }
}

std::uint64_t ConfigHelpers::MinimumDiskSpaceBytes(const XMLConfig::Section& global)
{
    return std::uint64_t{global.GetConstValue(MINIMUM_DISK_SPACE_NAME)->AsUInt()} * 1024;
}

void ConfigHelpers::CheckPath(const ConstSectionPtr& section, const std::u16string& valueName,
                              std::uint64_t minimumBytes)
{
    const std::string text = section->GetConstValue(valueName)->AsString();
    const VorskFile::PathT<char> path(text);
    if (!path.IsDirectory())
        return;
    if (!path.IsReadable() || !path.IsWritable())
        ThrowInvalid(InstanceMsg::PATH_NOT_READ_WRITE, __LINE__, text);
    if (path.GetAvailableDiskSpace() < minimumBytes)
        throw VorskFile::FileNotEnoughFreeSpace(Vorsk::MakeMessage(INSTANCE_MODULE, InstanceMsg::NOT_ENOUGH_FREE_SPACE,
                                                                   MESSAGE_CONTEXT, __LINE__, path.FullPath(),
                                                                   minimumBytes / 1048576));
}

bool ConfigHelpers::ValidateMailAddresses(const std::string& addresses, std::string& invalid)
{
    invalid.clear();
    for (std::string& address : ReadMailRecipients(addresses)) {
        if (ConfigPatterns::IsMailAddress(address))
            continue;
        if (!invalid.empty())
            invalid += A_SEPARATOR;
        invalid += address;
    }
    return invalid.empty();
}

bool ConfigHelpers::ValidateDomain(const std::string& hostName)
{
    return ConfigPatterns::IsHostName(hostName);
}

void ConfigHelpers::ValidateDocumentExtension(const std::u16string& extension)
{
    if (extension.find_first_of(INVALID_EXTENSION_CHARACTERS) != std::u16string::npos)
        ThrowInvalid(InstanceMsg::INVALID_EXTENSION_CHARACTERS, __LINE__, extension);
    if (std::count(extension.begin(), extension.end(), DOT[0]) > 1)
        ThrowInvalid(InstanceMsg::COMPLEX_EXTENSION, __LINE__, extension);
}

void ConfigHelpers::RemoveMailAddressBlanks(const SectionPtr& global)
{
    const XMLConfig::ValuePtr value = global->GetValue(MA_MAIL_ALERT_TO_NAME);
    std::u16string joined;
    for (std::u16string& piece : ReadList(value->AsWString(), SEPARATOR[0])) {
        if (piece.front() == COLON[0] || piece.back() == COLON[0])
            Vorsk::StripBlanks(piece);
        if (!joined.empty())
            joined += SEPARATOR;
        joined += piece;
    }
    *value = joined;
}

} // namespace Tolvan
