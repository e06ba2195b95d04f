#include <InstanceHelper/InstanceMessages.h>

namespace Tolvan {

const std::string InstanceMessages::NAMED_PIPE_NAME = "KytoInstance350";
const std::string InstanceMessages::FIRST_TIME_SETUP_NAMED_PIPE_NAME = "KytoInstanceFirstTimeSetup350";

bool InstanceMessages::IsServedByInstance(std::uint32_t code) noexcept
{
    return (code >= RetrieveConfigSection && code <= SaveThesaurus && code != FirstTimeSetup) ||
           (code >= EnumCollections && code <= RetrieveMaximumResultsPerQuery) || code == AddDocument ||
           code == END_OF_CONVERSATION;
}

} // namespace Tolvan
