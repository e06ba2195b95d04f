#include <VorskCore/VorskConfig.h>
#include <VorskCore/VorskCoreExceptions.h>

namespace Vorsk {

VORSK_DEFINE_EXCEPTION(LogException)
VORSK_DEFINE_EXCEPTION(DateTimeException)
VORSK_DEFINE_EXCEPTION(FatalException)

VORSK_DEFINE_EXCEPTION(Config::ConfigException)
VORSK_DEFINE_EXCEPTION(Config::CannotFindSectionException)
VORSK_DEFINE_EXCEPTION(Config::CannotFindValueException)
VORSK_DEFINE_EXCEPTION(Config::InvalidConversionException)
VORSK_DEFINE_EXCEPTION(Config::SectionAlreadyExistsException)
VORSK_DEFINE_EXCEPTION(Config::ValueAlreadyExistsException)
VORSK_DEFINE_EXCEPTION(Config::ValueHasNoDefaultException)
VORSK_DEFINE_EXCEPTION(Config::CannotOpenSourceException)
VORSK_DEFINE_EXCEPTION(Config::InvalidConfigException)

} // namespace Vorsk
