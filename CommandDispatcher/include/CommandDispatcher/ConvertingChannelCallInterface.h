#pragma once
// What the command spool needs of a converting channel: a way to stop the
// conversion it runs when the command being converted is replaced or
// deleted. The converting thread implements it; the spool only calls
// StopConversion, under its conversion-registry lock, so an implementation
// must not call back into the spool.

#include <VorskBase/VorskSmartPtr.h>

namespace Tolvan {

class ConvertingChannelCallInterface : public Vorsk::RefCounted {
public:
    // Asks the running conversion to stop soon; returns at once.
    virtual void StopConversion() = 0;

protected:
    ~ConvertingChannelCallInterface() override = default;
};

using ConvertingChannelPtr = Vorsk::SmartPtr<ConvertingChannelCallInterface>;

} // namespace Tolvan
