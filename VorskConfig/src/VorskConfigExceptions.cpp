/*
 * Expands VORSK_DEFINE_EXCEPTION for the general ConfigException and for the exceptions nested in
 * XMLConfig, several of which the loading, lookup and value-checking code throws.
 */
#include <VorskConfig/VorskConfigException.h>
#include <VorskConfig/VorskXMLConfig.h>

VORSK_DEFINE_EXCEPTION(VorskConfig::ConfigException)
VORSK_DEFINE_EXCEPTION(VorskConfig::XMLConfig::XMLConfigException)
VORSK_DEFINE_EXCEPTION(VorskConfig::XMLConfig::InvalidConfigException)
VORSK_DEFINE_EXCEPTION(VorskConfig::XMLConfig::CannotFindSectionException)
VORSK_DEFINE_EXCEPTION(VorskConfig::XMLConfig::CannotFindValueException)
VORSK_DEFINE_EXCEPTION(VorskConfig::XMLConfig::InvalidValueException)
VORSK_DEFINE_EXCEPTION(VorskConfig::XMLConfig::SectionAlreadyExistsException)
VORSK_DEFINE_EXCEPTION(VorskConfig::XMLConfig::InvalidConversionException)
