/*
 * Rewrites the paths and sections of a moved index's configuration in memory, then saves it at the
 * new place. ConvertConfiguration drives the steps: it checks the file and its version, then hands
 * the stored paths to MoveValue, which lets MoveFolder swap the folder prefix and refuses when
 * that fails. One Refusal, made at the start, carries the name of the file read to these checks.
 * Both folders need their final "/" before a prefix is compared.
 */
#include "KytoConfigConversion.h"

#include "KytoServiceException.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <VorskFile/VorskPath.h>

#include <Platform/Utf8.h>

#include <vector>

namespace KytoServiceNS {

namespace ConversionDetail {

using CH = Tolvan::ConfigHelpers;
using Path = VorskFile::PathT<char>;
using Section = VorskConfig::XMLConfig::SectionPtr;

// "/old/idx" becomes "/old/idx/" and "/old/idx/" stays; an empty folder becomes "/".
std::string WithSlash(const std::string& folder)
{
    return !folder.empty() && folder.back() == '/' ? folder : folder + "/";
}

// Message 3 for the file read.
class Refusal {
public:
    explicit Refusal(std::string fileRead) : m_FileRead(std::move(fileRead)) {}

    // `line` is the caller's __LINE__, so the exception points at the check that failed and not at
    // this function.
    [[noreturn]] void Throw(const std::string& versionFound, int line) const
    {
        throw KytoServiceException(Vorsk::MakeMessage(ServiceMsg::MODULE, ServiceMsg::CANNOT_CONVERT_CONFIG, __FILE__,
                                                      line, m_FileRead, versionFound,
                                                      std::string(CONVERTED_TO_VERSION)));
    }
    [[noreturn]] void Throw(int line) const { Throw(CONVERTED_FROM_VERSION, line); }

private:
    std::string m_FileRead;
};

// Moves a folder of the configuration from `source` into `destination`
// (both ending in "/"): a path in the source folder, or the source folder
// itself. False for a path elsewhere, which stays as it is.
bool MoveFolder(std::string& path, const std::string& source, const std::string& destination)
{
    // With "/old/idx/" and "/new/", "/old/idx/a/b" becomes "/new/a/b". The final "/" of the source
    // keeps a neighbour such as "/old/idx2/a" from matching.
    if (path.compare(0, source.size(), source) == 0) {
        path = destination + path.substr(source.size());
        return true;
    }
    // The source folder written without its final "/" is too short for the test above; it gets the
    // destination without the "/" as well, so "/old/idx" becomes "/new".
    if (path + "/" == source) {
        path = destination.substr(0, destination.size() - 1);
        return true;
    }
    return false;
}

void MoveValue(const Section& section, const std::u16string& name, const std::string& source,
               const std::string& destination, const Refusal& refusal)
{
    // The path is worked on as a copy and assigned back only once it has been moved, so a refused
    // value keeps its old text. An empty path is refused too, unless the source is "/".
    const auto value = section->GetValue(name);
    std::string path = value->AsString();
    if (!MoveFolder(path, source, destination))
        refusal.Throw(__LINE__);
    *value = path;
}

std::vector<std::u16string> SectionsOfType(const Section& parent, const std::u16string& type)
{
    // The ids are collected before the caller's loop begins, so the loop runs over its own list
    // while sections are changed.
    std::vector<std::u16string> ids;
    parent->EnumSections(ids, type);
    return ids;
}

} // namespace ConversionDetail

void ConvertConfiguration(const std::string& sourceFolder, const std::string& destinationFolder)
{
    namespace CD = ConversionDetail;
    using CH = CD::CH;
    const std::string source = CD::WithSlash(sourceFolder);
    const std::string destination = CD::WithSlash(destinationFolder);
    const std::string fileRead = source + INDEX_CONFIG_FOLDER + CH::LAST_CONFIG_FILE_NAME;
    const CD::Refusal refusal(fileRead);
    // Both names have their final "/" by now, so "/a" and "/a/" count as the same folder.
    if (!CD::Path(fileRead).IsFile() || source == destination)
        refusal.Throw(__LINE__);

    const VorskConfig::XMLConfigFilePtr config(new VorskConfig::XMLConfigFile(fileRead, std::string()));
    const std::string version = Platform::NarrowToUtf8(config->GetVersion());
    if (version != CONVERTED_FROM_VERSION)
        refusal.Throw(version, __LINE__);
    // This changes the configuration in memory only; a refusal further down leaves the source file
    // with its old version.
    config->SetVersion(Platform::WidenUtf8(CONVERTED_TO_VERSION));

    if (!config->SectionExists(CH::SECTION_GLOBAL))
        refusal.Throw(__LINE__);
    const CD::Section global = config->GetSection(CH::SECTION_GLOBAL);
    // A section that is there already is kept with its content.
    if (!global->SectionExists(CH::SECTION_TYPE_CUSTOMCONVERTERS))
        global->CreateSection(CH::SECTION_TYPE_CUSTOMCONVERTERS, std::u16string());
    for (const std::u16string* name : {&CH::INDEX_FILES_PATH_NAME, &CH::LOG_FILES_PATH_NAME, &CH::CONVERTER_FILES_PATH,
                                       &CH::CRAWLER_FILES_PATH, &CH::CACHE_FILES_PATH_NAME})
        CD::MoveValue(global, *name, source, destination, refusal);

    const CD::Section indexes = config->GetSection(CH::SECTION_PHYSICAL_INDEXES);
    for (const std::u16string& indexId : CD::SectionsOfType(indexes, CH::SECTION_TYPE_PHYSICAL_INDEX)) {
        const CD::Section index = indexes->GetSection(indexId);
        // An index without mirrors has no slice paths to move, but still gets its "FixedResults"
        // section below.
        if (index->SectionExists(CH::SECTION_TYPE_MIRRORS)) {
            const CD::Section mirrors = index->GetSection(CH::SECTION_TYPE_MIRRORS);
            for (const std::u16string& mirrorId : CD::SectionsOfType(mirrors, CH::SECTION_TYPE_MIRROR)) {
                const CD::Section slices = mirrors->GetSection(mirrorId)->GetSection(CH::SECTION_TYPE_SLICES);
                for (const std::u16string& sliceId : CD::SectionsOfType(slices, CH::SECTION_TYPE_SLICE))
                    CD::MoveValue(slices->GetSection(sliceId), CH::INDEX_FILES_PATH_NAME, source, destination,
                                  refusal);
            }
        }
        // The pinned results of the previous version are dropped.
        if (index->SectionExists(CH::SECTION_TYPE_FIXEDRESULTS))
            index->RemoveSection(CH::SECTION_TYPE_FIXEDRESULTS);
        // This stands outside the condition, so an index that had no such section gets one too.
        index->CreateSection(CH::SECTION_TYPE_FIXEDRESULTS, std::u16string());
    }

    const std::string configFolder = destination + INDEX_CONFIG_FOLDER;
    CD::Path folder(configFolder);
    if (!folder.IsDirectory())
        folder.CreateDir();
    // The saved file holds the new state as its base.
    config->CommitModifications();
    const std::string last = CH::ConfigFilePath(configFolder, CH::LAST_CONFIG_FILE_NAME);
    // "last" is saved first because the second file is copied from it. An error from here on
    // passes to the caller with whatever was already written left in place.
    config->Save(last);
    CD::Path(last).Copy(CH::ConfigFilePath(configFolder, CH::CONFIG_FILE_NAME), true);
}

} // namespace KytoServiceNS
