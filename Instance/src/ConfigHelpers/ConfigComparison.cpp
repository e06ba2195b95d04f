// Bringing one configuration in line with another, and pruning the
// recorded modifications that an applied one has made redundant.
//
// The comparison changes the target through its sections, so every
// difference becomes a recorded modification of the target, which the
// instance then applies to its running objects. Children and values are
// walked in identifier order (UTF-16 code units, a prefix first), each
// child's subtree completed before the next child and before the section's
// own values.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <iterator>
#include <string>
#include <vector>

namespace Tolvan {

namespace {

using ComparedSectionPtr = VorskConfig::XMLConfig::SectionPtr;
using ComparedModelPtr = VorskConfig::XMLConfig::ConstSectionPtr;

// A copy of the model child in the target, then brought in line with it.
void CreateComparedSection(const ComparedSectionPtr& target, const ComparedModelPtr& model, const std::u16string& id)
{
    const ComparedModelPtr modelChild = model->GetConstSection(id);
    const ComparedSectionPtr created = target->CreateSection(id, modelChild->Type());
    created->IsSequence(modelChild->IsSequence());
    created->IsValueSequence(modelChild->IsValueSequence());
    ConfigHelpers::CompareAndModifySection(created, modelChild);
}

// Walks the target's and the model's names together, both in ascending
// order of UTF-16 code units: a name only the target has goes, one only the
// model has is made, one in both is compared.
template <class Remove, class Create, class Compare>
void WalkNamesTogether(const std::vector<std::u16string>& targetNames, const std::vector<std::u16string>& modelNames,
                       Remove remove, Create create, Compare compare)
{
    auto own = targetNames.cbegin();
    auto wanted = modelNames.cbegin();
    while (own != targetNames.cend() || wanted != modelNames.cend()) {
        if (wanted == modelNames.cend() || (own != targetNames.cend() && *own < *wanted)) {
            remove(*own++);
        } else if (own == targetNames.cend() || *wanted < *own) {
            create(*wanted++);
        } else {
            compare(*own);
            ++own;
            ++wanted;
        }
    }
}

void CompareSubsections(const ComparedSectionPtr& target, const ComparedModelPtr& model)
{
    std::vector<std::u16string> targetIds;
    std::vector<std::u16string> modelIds;
    target->EnumSections(targetIds);
    model->EnumSections(modelIds);
    WalkNamesTogether(
        targetIds, modelIds, [&](const std::u16string& id) { target->RemoveSection(id); },
        [&](const std::u16string& id) { CreateComparedSection(target, model, id); },
        [&](const std::u16string& id) {
            ConfigHelpers::CompareAndModifySection(target->GetSection(id), model->GetConstSection(id));
        });
}

// Values are listed with the ones inherited from default sections, but
// only own values can be removed: an inherited value the model lacks ends
// the comparison with the model's missing-value error.
void CompareValues(const ComparedSectionPtr& target, const ComparedModelPtr& model)
{
    std::vector<std::u16string> targetNames;
    std::vector<std::u16string> modelNames;
    target->EnumValues(targetNames);
    model->EnumValues(modelNames);
    WalkNamesTogether(
        targetNames, modelNames, [&](const std::u16string& name) { target->RemoveValue(name); },
        [&](const std::u16string& name) { target->CreateValue(name, model->GetConstValue(name)->AsWString()); },
        [&](const std::u16string& name) {
            const std::u16string text = model->GetConstValue(name)->AsWString();
            if (target->GetConstValue(name)->AsWString() != text)
                *target->GetValue(name) = text;
        });
}

// Whether a recorded path lies in the subtree of the section at `path`
// (given without its final "/"). Value creations and removals record their
// holder's full path without the final "/", the other records with it.
bool IsInSubtree(const std::u16string& recorded, const std::u16string& path)
{
    return recorded.size() >= path.size() && recorded.compare(0, path.size(), path) == 0 &&
           (recorded.size() == path.size() || recorded[path.size()] == u'/');
}

bool IsValueOfSection(const VorskConfig::XMLConfig::XMLConfigModification& modification, const std::u16string& path)
{
    switch (modification.Type) {
    case VorskConfig::XMLConfig::VALUE_CREATED:
    case VorskConfig::XMLConfig::VALUE_UPDATED:
    case VorskConfig::XMLConfig::VALUE_REMOVED:
        return modification.Path == path || modification.Path == path + u'/';
    default:
        return false;
    }
}

bool MentionsSettingsOfReadOnly(const std::u16string& recorded)
{
    for (const std::u16string* name : {&ConfigHelpers::SECTION_NAME_CONVERTERS, &ConfigHelpers::SECTION_TYPE_SOURCES,
                                       &ConfigHelpers::SECTION_TYPE_FIELD_ALIASES}) {
        if (recorded.find(*name) != std::u16string::npos)
            return true;
    }
    return false;
}

} // namespace

void ConfigHelpers::CompareConfig(VorskConfig::XMLConfig& target, const VorskConfig::XMLConfig& model)
{
    CompareAndModifySection(target.GetSection(SECTION_SEPARATOR), model.GetConstSection(SECTION_SEPARATOR));
}

void ConfigHelpers::CompareAndModifySection(const VorskConfig::XMLConfig::SectionPtr& target,
                                            const VorskConfig::XMLConfig::ConstSectionPtr& model)
{
    CompareSubsections(target, model);
    CompareValues(target, model);
}

void ConfigHelpers::CleanModificationList(VorskConfig::XMLConfig::ModificationList::iterator position,
                                          VorskConfig::XMLConfig::ModificationList& modifications,
                                          const std::u16string& sectionPath, bool wholeSubtree)
{
    std::u16string path = sectionPath;
    if (!path.empty() && path.back() == u'/')
        path.pop_back();
    const bool appliedReadOnly = position->Name == READONLY_NAME;

    auto later = std::next(position);
    while (later != modifications.end()) {
        const VorskConfig::XMLConfig::XMLConfigModification& modification = *later;
        // The section itself goes later on: what follows is no longer its.
        if (modification.Type == VorskConfig::XMLConfig::SECTION_REMOVED &&
            modification.Path + modification.Name == path)
            return;
        // A later change of the read-only state is applied on its own.
        if (path == SECTION_GLOBAL && modification.Name == READONLY_NAME)
            return;

        bool redundant = false;
        if (appliedReadOnly)
            redundant = MentionsSettingsOfReadOnly(modification.Path);
        else if (wholeSubtree)
            redundant = IsInSubtree(modification.Path, path);
        else
            redundant = IsValueOfSection(modification, path);
        later = redundant ? modifications.erase(later) : std::next(later);
    }
}

} // namespace Tolvan
