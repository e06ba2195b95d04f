#pragma once
// The files and folders of one instance, as the system object builds them
// from the registry's three texts (see KytoSystem.h): plain joins with "/",
// and the configuration files through the vocabulary's names.

#include <string>

namespace KytoServiceNS {

struct KytoSystemPaths {
    std::string installationPath;
    std::string dumpFolder;  // ends with "/" or "\"
    std::string configPath;
    std::string defaultsDocument;
    std::string stopWordsFile;
    std::string highlightHeaderFile;
    std::string currentConfigFile;
    std::string lastConfigFile;
};

// `coreDumpPath` null: the value could not be read.
KytoSystemPaths MakeSystemPaths(const std::string& installationPath, const std::string* coreDumpPath,
                                const std::string& configPath, const std::string& instanceName);

} // namespace KytoServiceNS
