#pragma once
// The root exception of the configuration library's namespace. No
// operation of the XML configuration throws it: those throw the classes
// nested in XMLConfig, which do not derive from it.

#include <VorskBase/VorskException.h>

namespace VorskConfig {

VORSK_DECLARE_EXCEPTION(ConfigException, Vorsk::Exception);

} // namespace VorskConfig
