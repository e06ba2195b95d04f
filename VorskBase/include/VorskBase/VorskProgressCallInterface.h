#pragma once
// The sink of a long operation's progress reports: Start, then any number
// of Status reports, then Finish. The numbers' meaning belongs to the
// caller and the sink; wrappers pass them on unchanged. The sink carries
// no count: whoever hands it out keeps it alive while it may be called.

#include <VorskBase/VorskBaseExport.h>

#include <cstdint>
#include <string>

namespace Vorsk {

class VORSKBASE_EXPORT ProgressCallInterface {
public:
    virtual ~ProgressCallInterface() = default;

    virtual void Start(std::int32_t value, const std::u16string& text) = 0;
    virtual void Status(std::int32_t value, const std::u16string& text, std::uint32_t first, std::uint32_t second) = 0;
    virtual void Finish(std::int32_t value, const std::u16string& text) = 0;
};

} // namespace Vorsk
