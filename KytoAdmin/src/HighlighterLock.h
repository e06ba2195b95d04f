#pragma once
// The lock of a root's "QueryHighlighter" section. Every settings object a
// root hands out works on that one section, and each makes a tag
// collection of its own over its "HighlightTags": their own locks alone
// would let two of them write the section at once (a value's text and its
// change entry apart, one new tag section made twice). So every read and
// write of the section and of its tags takes this lock, held by the root
// and shared by the objects, before the object's own: it is the first lock
// any of them takes, and the connection's comes last.

#include <Platform/ComResult.h>

#include <memory>
#include <mutex>
#include <utility>

namespace KytoAdmin {

using HighlighterLock = std::shared_ptr<std::recursive_mutex>;

inline HighlighterLock NewHighlighterLock()
{
    return std::make_shared<std::recursive_mutex>();
}

// `body`() under `lock`; E_UNEXPECTED when the lock cannot be taken (the
// body's own boundary answers for everything else).
template <class Body>
Platform::HRESULT UnderHighlighterLock(const HighlighterLock& lock, Body&& body) noexcept
{
    try {
        std::lock_guard<std::recursive_mutex> hold(*lock);
        return std::forward<Body>(body)();
    } catch (...) {
        return Platform::E_UNEXPECTED;
    }
}

} // namespace KytoAdmin
