#pragma once
// The text device's buffers of one conversion pass: the main text and its
// five side texts (underlined, big font, bold, one nothing reads, hidden).
// Each keeps its first bytes in memory and spills the rest to a temporary
// file. A record left for later keeps them until it is written.

#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <string>

namespace Tolvan::ConverterPassDetail {

struct PassBuffers {
    explicit PassBuffers(const std::string& folder)
        : text(folder, 0x8000, 0x40000), underlined(folder, 1024, 8192), bigFont(folder, 2048, 0x4000),
          bold(folder, 1024, 8192), fourth(folder, 1024, 8192), hidden(folder, 1024, 8192)
    {
    }

    ZorvoConvertersNS::OutputDevice::Buffers Extra()
    {
        return {&underlined, &bigFont, &bold, &fourth, &hidden};
    }

    VorskFile::DiskBuffer text;
    VorskFile::DiskBuffer underlined;
    VorskFile::DiskBuffer bigFont;
    VorskFile::DiskBuffer bold;
    VorskFile::DiskBuffer fourth;
    VorskFile::DiskBuffer hidden;
    VorskFile::MemoryBuffer preProcessed{0x10000};
};

} // namespace Tolvan::ConverterPassDetail
