#pragma once
// The configurations of the service tests: a values document whose five
// working folders lie in the test's scratch folder, so that an instance
// started over it never reaches the machine's own folders.

#include <VorskTestSupport.h>

#include <sys/stat.h>

#include <string>

namespace KytoServiceNS::Testing {

// The working folders, by value name, under `dataFolder`.
inline std::string WorkingFolderValues(const std::string& dataFolder)
{
    std::string values;
    for (const char* name : {"IndexFilesPath", "LogFilesPath", "ConverterFilesPath", "CrawlerFilesPath", "CacheFilesPath"})
        values += std::string("    <") + name + " value=\"" + dataFolder + "/" + name + "\"/>\n";
    return values;
}

// Writes "last.cfg" into `configFolder` (made when missing): the Global
// section with the working folders under `dataFolder`, no custom
// converters, and `globalValues` (elements) after them; no converter and
// no physical index; `version` as the document's.
inline void WriteConfiguration(const std::string& configFolder, const std::string& dataFolder,
                               const std::string& globalValues = "", const std::string& version = "20040126-1")
{
    ::mkdir(configFolder.c_str(), 0700);
    Vorsk::Testing::WriteFile(configFolder + "/last.cfg",
                              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Config Name=\"Kyto\" version=\"" + version +
                                  "\">\n  <Global>\n" +
                                  WorkingFolderValues(dataFolder) + "    <CustomConverters/>\n" + globalValues +
                                  "  </Global>\n  <Converters/>\n  <PhysicalIndexes/>\n</Config>\n");
}

} // namespace KytoServiceNS::Testing
