/*
 * Runs the delete expression for RefCounted objects; a null pointer does nothing.
 */
#include <VorskBase/VorskSmartPtr.h>

namespace Vorsk {

void RefCounted::Destroy(const RefCounted* object) noexcept
{
    delete object;
}

} // namespace Vorsk
