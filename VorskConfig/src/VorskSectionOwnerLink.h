#pragma once
// The link from values to the section that records their changes.
//
// A section makes one link when it is built and hands it to every value it
// creates; values copied from those share it. The section clears it when
// it is destroyed, so a value that outlives its section (held by a caller
// or by another section's record) never writes through a dead owner.

#include <VorskConfig/VorskXMLConfig.h>

namespace VorskConfig {

struct SectionOwnerLink : public Vorsk::RefCounted {
    explicit SectionOwnerLink(XMLConfig::Section* owner) : section(owner) {}
    XMLConfig::Section* section;
};

} // namespace VorskConfig
