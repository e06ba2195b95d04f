// The readers of a source's sections that its conversion settings and its
// information source share: the address filter.
//
// The readers only read; the configuration was validated before, so the
// errors they raise (a missing section, a refused keyword) end the caller's
// operation.

#include <KytoInstance/Instance.h>

#include <KytoInstance/ConfigHelpers.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/AddressPattern.h>

#include <string>
#include <vector>

namespace Tolvan {

void Instance::GetSourceAddressFilter(const ConstSectionPtr& source, AddressFilter& filter) const
{
    const ConstSectionPtr patterns = source->GetConstSection(ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERNS);
    std::vector<std::u16string> ids;
    patterns->EnumSections(ids, ConfigHelpers::SECTION_TYPE_ADDRESS_PATTERN);
    for (const std::u16string& id : ids) {
        const ConstSectionPtr pattern = patterns->GetConstSection(id);
        const std::u16string expression = pattern->GetConstValue(ConfigHelpers::EXPRESSION_NAME)->AsWString();
        const std::u16string type = pattern->GetConstValue(ConfigHelpers::PATTERN_TYPE_NAME)->AsWString();
        const bool allowed = pattern->GetConstValue(ConfigHelpers::ALLOWED_NAME)->AsBool();
        // A type of neither kind makes no pattern, which the filter refuses.
        filter.AddAddressPattern(AddressPattern::CreateAddressPattern(ConfigHelpers::StringToAddressPatternType(type),
                                                                      expression, filter.IsCaseSensitive()),
                                 allowed);
    }
}

} // namespace Tolvan
