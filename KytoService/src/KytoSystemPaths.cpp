/*
 * Builds the set of folders and files one instance uses by joining texts alone, without looking at
 * the disk.
 */
#include "KytoSystemPaths.h"

#include <KytoInstance/ConfigHelpers.h>

namespace KytoServiceNS {

KytoSystemPaths MakeSystemPaths(const std::string& installationPath, const std::string* coreDumpPath,
                                const std::string& configPath, const std::string& instanceName)
{
    using CH = Tolvan::ConfigHelpers;
    KytoSystemPaths paths;
    paths.installationPath = installationPath;
    paths.configPath = configPath;
    // Only a null pointer selects the default folder; an empty text that was read is kept and
    // becomes "/" below.
    paths.dumpFolder = coreDumpPath != nullptr ? *coreDumpPath : installationPath + "/CoreDumps/";
    // The empty test must come first, since back() on an empty string is undefined. "/dumps"
    // becomes "/dumps/", while "D:\Dumps\" stays as it is.
    if (paths.dumpFolder.empty() || (paths.dumpFolder.back() != '/' && paths.dumpFolder.back() != '\\'))
        paths.dumpFolder += "/";
    const std::string instanceFolder = installationPath + "/Instance/";
    paths.defaultsDocument = instanceFolder + "Defaults.xml";
    paths.stopWordsFile = instanceFolder + instanceName + "/StopWords.txt";
    paths.highlightHeaderFile = instanceFolder + instanceName + "/HighlightResultHeader.htm";
    paths.currentConfigFile = CH::ConfigFilePath(configPath, CH::CONFIG_FILE_NAME);
    paths.lastConfigFile = CH::ConfigFilePath(configPath, CH::LAST_CONFIG_FILE_NAME);
    return paths;
}

} // namespace KytoServiceNS
