#pragma once
// The in-memory configuration: sections of named values with defaults.

#include <VorskBase/VorskException.h>

namespace Vorsk {

class Config {
public:
    // Base of the configuration errors; not thrown itself.
    VORSK_DECLARE_EXCEPTION(ConfigException, Exception);
    // A section that must exist is missing (message SECTION_NOT_FOUND).
    VORSK_DECLARE_EXCEPTION(CannotFindSectionException, ConfigException);
    // A value that must exist is missing (VALUE_NOT_FOUND).
    VORSK_DECLARE_EXCEPTION(CannotFindValueException, ConfigException);
    // A stored text does not convert to the requested type (INVALID_CONVERSION).
    VORSK_DECLARE_EXCEPTION(InvalidConversionException, ConfigException);
    // Creating a section that exists (SECTION_ALREADY_EXISTS).
    VORSK_DECLARE_EXCEPTION(SectionAlreadyExistsException, ConfigException);
    // Creating a value that exists (VALUE_ALREADY_EXISTS).
    VORSK_DECLARE_EXCEPTION(ValueAlreadyExistsException, ConfigException);
    // Resetting a value that has no default (VALUE_HAS_NO_DEFAULT).
    VORSK_DECLARE_EXCEPTION(ValueHasNoDefaultException, ConfigException);
};

} // namespace Vorsk
