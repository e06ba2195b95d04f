#pragma once
// What every saved scheduler object is: it writes itself into a section of
// an XML configuration and reads itself back from one. The keys and
// subsections each class writes are fixed (see the class).

#include <VorskScheduler/VorskSchedulerExport.h>

#include <VorskConfig/VorskXMLConfig.h>

namespace VorskSchedulerNS {

class VORSKSCHEDULER_EXPORT Persistency {
public:
    virtual ~Persistency() = default;
    virtual void Save(VorskConfig::XMLConfig::Section& section) const = 0;
    virtual void Load(VorskConfig::XMLConfig::Section& section) = 0;
};

} // namespace VorskSchedulerNS
