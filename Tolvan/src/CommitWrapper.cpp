#include <Tolvan/CommitWrapper.h>

namespace Tolvan {

// Anchors the interface's type information in this library, so that every
// library sees one CommitWrapper.
CommitWrapper::~CommitWrapper() = default;

} // namespace Tolvan
