// Validating physical indexes: names, field types, mirrors, slices and
// their folders, pinned results, collections and field aliases.

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include "ConfigValidationSupport.h"

#include <KeywordIndexEngine/FixedResults.h>
#include <VorskBase/VorskString.h>
#include <VorskFile/VorskPath.h>

#include <functional>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace Tolvan {

// The index folders of the slices checked so far, in every physical index:
// by lower-cased text, and, for folders that exist, by device and inode, so
// that a link to a folder or a second mount of it is that folder.
struct ConfigHelpers::SliceDirectories {
    std::set<std::u16string> LowerCasePaths;
    std::set<std::pair<dev_t, ino_t>> Files;
};

namespace {

std::vector<std::u16string> ChildrenOf(const VorskConfig::XMLConfig::Section& parent, const std::u16string& group,
                                       const std::u16string& type)
{
    std::vector<std::u16string> ids;
    parent.GetConstSection(group)->EnumSections(ids, type);
    return ids;
}

// Every Field of every Source of every Collection of a physical index, in
// listing order. The collections' grouping section is required; a
// collection without sources yet (as a new configuration's default one) or
// a source without fields has none, as the sources' own checks take it.
void ForEachField(const VorskConfig::XMLConfig::Section& physicalIndex,
                  const std::function<void(const VorskConfig::XMLConfig::Section&)>& visit)
{
    using CH = ConfigHelpers;
    const CH::ConstSectionPtr collections = physicalIndex.GetConstSection(CH::SECTION_TYPE_COLLECTIONS);
    for (const std::u16string& collectionId :
         ChildrenOf(physicalIndex, CH::SECTION_TYPE_COLLECTIONS, CH::SECTION_TYPE_COLLECTION)) {
        const CH::ConstSectionPtr collection = collections->GetConstSection(collectionId);
        if (!collection->SectionExists(CH::SECTION_TYPE_SOURCES))
            continue;
        const CH::ConstSectionPtr sources = collection->GetConstSection(CH::SECTION_TYPE_SOURCES);
        for (const std::u16string& sourceId :
             ChildrenOf(*collection, CH::SECTION_TYPE_SOURCES, CH::SECTION_TYPE_SOURCE)) {
            const CH::ConstSectionPtr source = sources->GetConstSection(sourceId);
            if (!source->SectionExists(CH::SECTION_TYPE_FIELDS))
                continue;
            const CH::ConstSectionPtr fields = source->GetConstSection(CH::SECTION_TYPE_FIELDS);
            for (const std::u16string& fieldId : ChildrenOf(*source, CH::SECTION_TYPE_FIELDS, CH::SECTION_TYPE_FIELD))
                visit(*fields->GetConstSection(fieldId));
        }
    }
}

} // namespace

void ConfigHelpers::ValidatePhysicalIndexes(const XMLConfig& config, const ConstSectionPtr& global, bool skipNames,
                                            std::uint32_t mask, std::u16string& context)
{
    // Values without the group have no physical index: a read by path
    // would fall back to the definitions' group and check its templates.
    if (!ConfigValidation::Runs(mask, ConfigValidation::PHYSICAL_INDEXES) ||
        !config.SectionExists(SECTION_PHYSICAL_INDEXES))
        return;
    std::vector<std::u16string> ids;
    config.GetConstSection(SECTION_PHYSICAL_INDEXES)->EnumSections(ids, SECTION_TYPE_PHYSICAL_INDEX);
    ConfigValidation::DisplayNames names;
    ConfigValidation::ItemIDs indexIds;
    SliceDirectories sliceDirectories;
    for (const std::u16string& id : ids) {
        context = SECTION_PHYSICAL_INDEXES + SECTION_SEPARATOR + id;
        const ConstSectionPtr index = config.GetConstSection(context);
        indexIds.Add(id);
        if (!skipNames && (mask == ConfigValidation::PHYSICAL_INDEXES || mask == ConfigValidation::ALL))
            names.Add(*index);

        // One type per field name in the whole index, the type texts as written.
        std::map<std::u16string, std::u16string> fieldTypes;
        ForEachField(*index, [&](const XMLConfig::Section& field) {
            const std::u16string type = field.GetConstValue(TYPE_NAME)->AsWString();
            const std::u16string name = field.GetConstValue(NAME)->AsWString();
            const auto [at, added] = fieldTypes.emplace(name, type);
            if (!added && at->second != type)
                ThrowInvalid(InstanceMsg::FIELD_TYPES_DIFFER, __LINE__, name);
        });

        ValidateMirrors(global, index, skipNames, mask, context, sliceDirectories);
        ValidateForcedQueryResults(index, skipNames, mask, context);
        ValidateCollections(index, global->GetConstSection(SECTION_TYPE_CUSTOMCONVERTERS), skipNames, mask, context);
        ValidateFieldAliases(index, skipNames, mask, context);
    }
}

void ConfigHelpers::ValidateMirrors(const ConstSectionPtr& global, const ConstSectionPtr& physicalIndex,
                                    bool skipNames, std::uint32_t mask, std::u16string& context,
                                    SliceDirectories& sliceDirectories)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::MIRRORS))
        return;
    const ConstSectionPtr mirrors = physicalIndex->GetConstSection(SECTION_TYPE_MIRRORS);
    std::vector<std::u16string> ids;
    mirrors->EnumSections(ids, SECTION_TYPE_MIRROR);
    if (ids.empty() && !skipNames)
        ThrowInvalid(InstanceMsg::PHYSICAL_INDEX_WITHOUT_MIRROR, __LINE__, physicalIndex->UniqueID());
    ConfigValidation::DisplayNames names;
    ConfigValidation::ItemIDs mirrorIds;
    for (const std::u16string& id : ids) {
        const ConstSectionPtr mirror = mirrors->GetConstSection(id);
        context = FullPath(*mirror);
        mirrorIds.Add(id);
        if (!skipNames)
            names.Add(*mirror);
        const ConstSectionPtr slices = mirror->GetConstSection(SECTION_TYPE_SLICES);
        std::vector<std::u16string> sliceIds;
        slices->EnumSections(sliceIds, SECTION_TYPE_SLICE);
        if (sliceIds.empty() && !skipNames)
            ThrowInvalid(InstanceMsg::MIRROR_WITHOUT_SLICE, __LINE__, id);
        ValidateSlices(global, slices, sliceIds, skipNames, mask, context, sliceDirectories);
    }
}

void ConfigHelpers::ValidateSlices(const ConstSectionPtr& global, const ConstSectionPtr& slices,
                                   const std::vector<std::u16string>& sliceIds, bool skipNames, std::uint32_t mask,
                                   std::u16string& context, SliceDirectories& sliceDirectories)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::SLICES))
        return;
    ConfigValidation::DisplayNames names;
    ConfigValidation::ItemIDs ids;
    for (const std::u16string& id : sliceIds) {
        const ConstSectionPtr slice = slices->GetConstSection(id);
        context = FullPath(*slice);
        ids.Add(id);
        if (!skipNames)
            names.Add(*slice);
        CheckPath(slice, INDEX_FILES_PATH_NAME, MinimumDiskSpaceBytes(*global));

        const std::u16string text = slice->GetConstValue(INDEX_FILES_PATH_NAME)->AsWString();
        const VorskFile::PathT<char16_t> path(text);
        // Not on one of the instance's own folders.
        for (const std::u16string* folder : {&INDEX_FILES_PATH_NAME, &CONVERTER_FILES_PATH, &CRAWLER_FILES_PATH}) {
            if (Vorsk::WNoCase::IsEqual(*path, global->GetConstValue(*folder)->AsWString()))
                ThrowInvalid(InstanceMsg::PATH_ALREADY_USED, __LINE__, text);
        }
        // Nor on another slice's folder.
        if (!sliceDirectories.LowerCasePaths.insert(path.FullPathLowerCase()).second)
            ThrowInvalid(InstanceMsg::PATH_ALREADY_USED, __LINE__, *path);
        struct stat status;
        if (::stat(slice->GetConstValue(INDEX_FILES_PATH_NAME)->AsString().c_str(), &status) == 0 &&
            !sliceDirectories.Files.emplace(status.st_dev, status.st_ino).second)
            ThrowInvalid(InstanceMsg::PATH_ALREADY_USED, __LINE__, *path);
    }
}

void ConfigHelpers::ValidateForcedQueryResults(const ConstSectionPtr& physicalIndex, bool skipNames,
                                               std::uint32_t mask, std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::FORCED_QUERY_RESULTS) || skipNames ||
        !physicalIndex->SectionExists(SECTION_TYPE_FIXEDRESULTS))
        return;
    const ConstSectionPtr pinned = physicalIndex->GetConstSection(SECTION_TYPE_FIXEDRESULTS);
    std::vector<std::u16string> ids;
    pinned->EnumSections(ids, SECTION_TYPE_FIXEDRESULT);
    // Printed form of every query of the index, with the query's text.
    std::map<std::u16string, std::u16string> printed;
    for (const std::u16string& id : ids) {
        context = id;
        const ConstSectionPtr result = pinned->GetConstSection(id);

        std::vector<std::u16string> queryIds;
        if (result->SectionExists(SECTION_TYPE_QUERIES))
            result->GetConstSection(SECTION_TYPE_QUERIES)->EnumSections(queryIds, SECTION_TYPE_QUERY);
        if (queryIds.empty())
            ThrowInvalid(InstanceMsg::QUERY_EMPTY, __LINE__);
        for (const std::u16string& queryId : queryIds) {
            const ConstSectionPtr query = result->GetConstSection(SECTION_TYPE_QUERIES)->GetConstSection(queryId);
            if (!query->ValueExists(VALUE_NAME, true))
                ThrowInvalid(InstanceMsg::QUERY_EMPTY, __LINE__);
            const std::u16string text = query->GetConstValue(VALUE_NAME)->AsWString();
            if (text.empty())
                ThrowInvalid(InstanceMsg::QUERY_EMPTY, __LINE__);
            const VorskLanguage::Language::StemmingType stemming =
                StringToStemmingType(physicalIndex->GetConstValue(STEMMING_TYPE_NAME)->AsWString());
            // A query that the parser cannot read is compared by its text,
            // lower-cased: never by the printed form of another query.
            std::u16string form;
            FixedResults::GetPrintedQuery(text, stemming, form);
            if (form.empty())
                form = Vorsk::ToLower(text);
            const auto [at, added] = printed.emplace(form, text);
            if (!added)
                ThrowInvalid(InstanceMsg::QUERY_CONFLICT, __LINE__, text, at->second);
        }

        std::vector<std::u16string> resultIds;
        if (result->SectionExists(SECTION_TYPE_RESULTS))
            result->GetConstSection(SECTION_TYPE_RESULTS)->EnumSections(resultIds, SECTION_TYPE_RESULT);
        if (resultIds.empty())
            ThrowInvalid(InstanceMsg::RESULT_EMPTY, __LINE__);
        for (const std::u16string& resultId : resultIds) {
            const ConstSectionPtr document = result->GetConstSection(SECTION_TYPE_RESULTS)->GetConstSection(resultId);
            if (!document->ValueExists(SECTION_TYPE_FIXEDRESULTURI, true) ||
                document->GetConstValue(SECTION_TYPE_FIXEDRESULTURI)->AsWString().empty())
                ThrowInvalid(InstanceMsg::RESULT_EMPTY, __LINE__);
        }
    }
}

void ConfigHelpers::ValidateCollections(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& customConverters,
                                        bool skipNames, std::uint32_t mask, std::u16string& context)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::COLLECTIONS) ||
        !physicalIndex->SectionExists(SECTION_TYPE_COLLECTIONS))
        return;
    const ConstSectionPtr collections = physicalIndex->GetConstSection(SECTION_TYPE_COLLECTIONS);
    std::vector<std::u16string> ids;
    collections->EnumSections(ids, SECTION_TYPE_COLLECTION);
    ConfigValidation::DisplayNames names;
    ConfigValidation::ItemIDs collectionIds;
    for (const std::u16string& id : ids) {
        const ConstSectionPtr collection = collections->GetConstSection(id);
        context = FullPath(*collection);
        collectionIds.Add(id);
        if (!skipNames && (mask == ConfigValidation::COLLECTIONS || mask == ConfigValidation::ALL))
            names.Add(*collection);
        ValidateSources(collection, customConverters, skipNames, mask, context);
    }
}

void ConfigHelpers::CheckFieldName(const std::u16string& name)
{
    if (name.find_first_not_of(VALID_FIELD_NAME_CHARACTERS) != std::u16string::npos)
        ThrowInvalid(InstanceMsg::INVALID_FIELD_NAME, __LINE__, name);
}

void ConfigHelpers::ValidateFieldAliases(const ConstSectionPtr& physicalIndex, bool /*skipNames*/,
                                         std::uint32_t mask, std::u16string& /*context*/)
{
    if (!ConfigValidation::Runs(mask, ConfigValidation::FIELD_ALIASES) ||
        !physicalIndex->SectionExists(SECTION_TYPE_FIELD_ALIASES))
        return;
    // The context is left as the checks before wrote it.
    const ConstSectionPtr aliases = physicalIndex->GetConstSection(SECTION_TYPE_FIELD_ALIASES);
    std::vector<std::u16string> ids;
    aliases->EnumSections(ids, SECTION_TYPE_FIELD_ALIAS);
    for (const std::u16string& id : ids) {
        const ConstSectionPtr alias = aliases->GetConstSection(id);
        const std::u16string aliasName = alias->GetConstValue(NAME)->AsWString();
        CheckFieldName(aliasName);
        // A query's "@name" reaches the alias's MapTo field: a user field of
        // that name would be hidden by it. Aliasing a user field is what an
        // alias is for.
        ForEachField(*physicalIndex, [&](const XMLConfig::Section& field) {
            const std::u16string name = field.GetConstValue(NAME)->AsWString();
            if (Vorsk::WNoCase::IsEqual(name, aliasName))
                ThrowInvalid(InstanceMsg::FIELD_NAME_ALREADY_USED, __LINE__, name);
        });
    }
}

} // namespace Tolvan
