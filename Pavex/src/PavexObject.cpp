#include <Pavex/PavexObject.h>

namespace Pavex {

bool TClass::InheritsFrom(const TClass* ancestor) const noexcept
{
    for (const TClass* c = this; c != nullptr; c = c->m_Parent)
        if (c == ancestor)
            return true;
    return false;
}

TObject::~TObject() = default;

const TClass* TObject::StaticClass()
{
    static const TClass s_Class("TObject", nullptr, &Detail::CreateInstance<TObject>, nullptr);
    return &s_Class;
}

const TClass* TObject::ClassType() const
{
    return StaticClass();
}

} // namespace Pavex
