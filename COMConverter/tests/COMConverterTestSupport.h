#pragma once
// What the converter host's tests share: one temporary folder for the
// documents of the process, and ZIP archives of given members.

#include "ZipTestWriter.h"

#include <Tolvan/Document.h>

#include <VorskTestSupport.h>

#include <string>
#include <utility>
#include <vector>

namespace COMConverterTesting {

inline const std::string& Temporary()
{
    static Vorsk::Testing::ScratchDirectory folder;
    static const bool set = (Tolvan::Document::SetTemporaryPath(folder.Path()), true);
    (void)set;
    return folder.Path();
}

// An archive of deflated members (name, bytes).
inline std::string ZipOf(const std::vector<std::pair<std::string, std::string>>& members)
{
    std::vector<VorskCompression::Testing::ZipEntry> entries;
    for (const auto& [name, bytes] : members)
        entries.emplace_back(name, bytes);
    return VorskCompression::Testing::BuildZip(entries).bytes;
}

} // namespace COMConverterTesting
