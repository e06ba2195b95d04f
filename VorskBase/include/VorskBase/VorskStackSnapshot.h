#pragma once
// A record of the calling thread's stack, and a way to run a function "from
// that context".
//
// Rewriting a live stack cannot be done safely here, so CallFromContext
// calls its function directly on the current stack; the snapshot only
// keeps the recorded bytes (for diagnostics). Nothing in the system relies
// on the stack exchange.

#include <VorskBase/VorskBaseExport.h>

#include <cstddef>
#include <memory>

namespace Vorsk {

class VORSKBASE_EXPORT StackSnapshot {
public:
    // Records the stack from the current frame up to the thread's stack
    // base; stays empty when the base cannot be found.
    StackSnapshot();
    StackSnapshot(const StackSnapshot& other);
    StackSnapshot& operator=(const StackSnapshot& other);
    ~StackSnapshot();

    bool IsEmpty() const { return m_Size == 0; }
    std::size_t Size() const { return m_Size; }

    // Calls `function` with `argument`; anything it throws is dropped.
    void CallFromContext(void (*function)(void*), void* argument) const;

private:
    static const void* GetStackBase();

    const void* m_FramePointer = nullptr;
    const void* m_StackPointer = nullptr;
    std::size_t m_Size = 0;
    std::unique_ptr<unsigned char[]> m_Copy;
};

} // namespace Vorsk
