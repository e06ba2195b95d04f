#pragma once
// The conversion of the configuration of an index of the previous version
// ("20030620-01") into the current version ("20040126-1"), for an index
// that was moved to another folder.
//
// The source's "Config/last.cfg" is read without a definitions document;
// every folder of the configuration (the five paths of the Global section
// and the index folder of every slice) that lies in the source folder is
// moved into the destination folder, letter case kept; the Global section
// gains a "CustomConverters" section and each physical index one empty
// "FixedResults" section (the previous version's pinned results are
// dropped). The result is saved as the destination's "Config/last.cfg" and
// copied to "Config/current.cfg" beside it.
//
// Refusals are message 3 naming the file read, the version found (or the
// version converted from, when the refusal is not about the version) and
// the version converted to: a missing file, the same folder twice, another
// version, a folder outside the source folder. Nothing is written before
// the configuration is converted in memory, so a refusal leaves the
// destination as it was. What the configuration and file libraries raise
// passes on unchanged.

#include <string>

namespace KytoServiceNS {

inline constexpr char CONVERTED_FROM_VERSION[] = "20030620-01";
inline constexpr char CONVERTED_TO_VERSION[] = "20040126-1";
// The configuration folder of an index folder.
inline constexpr char INDEX_CONFIG_FOLDER[] = "Config/";

// The two folders are UTF-8 paths; a final "/" is added when missing.
void ConvertConfiguration(const std::string& sourceFolder, const std::string& destinationFolder);

} // namespace KytoServiceNS
