#include <Pavex/PavexClasses.h>
#include <Pavex/PavexFormat.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexProperties.h>

#include <algorithm>

namespace Pavex {

std::int32_t TEnumInfo::ValueOf(const std::string& name) const
{
    for (std::int32_t i = 0; i < Count; ++i)
        if (SameText(Names[i], name))
            return i;
    return -1;
}

bool TPropInfo::IsStored(const TObject* object) const
{
    // Objects are read into the object the getter gives: they need no setter.
    if (Kind != TTypeKind::tkClass && IsReadOnly())
        return false;
    return StoredFunction != nullptr ? StoredFunction(object) : StoredFlag;
}

bool TPropInfo::IsDefaultValue(const TObject* object) const
{
    switch (Kind) {
    case TTypeKind::tkBool:
    case TTypeKind::tkInteger:
    case TTypeKind::tkEnumeration:
    case TTypeKind::tkSet:
        return HasDefault && GetOrd(object, *this) == Default;
    case TTypeKind::tkFloat:
        return GetFloat(object, *this) == 0.0;
    case TTypeKind::tkString:
    case TTypeKind::tkBinary:
        return GetStr(object, *this).empty();
    case TTypeKind::tkClass:
        return GetObj(object, *this) == nullptr;
    }
    return false;
}

std::vector<const TPropInfo*> GetPropList(const TClass* aClass)
{
    std::vector<const TClass*> chain;
    for (const TClass* c = aClass; c != nullptr; c = c->ClassParent())
        chain.push_back(c);
    std::vector<const TPropInfo*> list;
    for (auto c = chain.rbegin(); c != chain.rend(); ++c)
        for (std::size_t i = 0; i < (*c)->DeclaredPropertyCount(); ++i)
            list.push_back(&(*c)->DeclaredProperties()[i]);
    return list;
}

const TPropInfo* GetPropInfo(const TClass* aClass, const std::string& name)
{
    for (const TClass* c = aClass; c != nullptr; c = c->ClassParent())
        for (std::size_t i = 0; i < c->DeclaredPropertyCount(); ++i)
            if (SameText(c->DeclaredProperties()[i].Name, name))
                return &c->DeclaredProperties()[i];
    return nullptr;
}

namespace {

[[noreturn]] void Unsupported(const TPropInfo& info)
{
    throw EConvertError(Format("Invalid property type: %s", info.Name));
}

} // namespace

std::int64_t GetOrdProp(const TObject* object, const TPropInfo& info)
{
    if (!info.GetOrd)
        Unsupported(info);
    return info.GetOrd(object, info);
}

void SetOrdProp(TObject* object, const TPropInfo& info, std::int64_t value)
{
    if (!info.SetOrd)
        Unsupported(info);
    info.SetOrd(object, info, value);
}

double GetFloatProp(const TObject* object, const TPropInfo& info)
{
    if (!info.GetFloat)
        Unsupported(info);
    return info.GetFloat(object, info);
}

void SetFloatProp(TObject* object, const TPropInfo& info, double value)
{
    if (!info.SetFloat)
        Unsupported(info);
    info.SetFloat(object, info, value);
}

std::string GetStrProp(const TObject* object, const TPropInfo& info)
{
    if (!info.GetStr)
        Unsupported(info);
    return info.GetStr(object, info);
}

void SetStrProp(TObject* object, const TPropInfo& info, const std::string& value)
{
    if (!info.SetStr)
        Unsupported(info);
    info.SetStr(object, info, value);
}

TObject* GetObjectProp(const TObject* object, const TPropInfo& info)
{
    if (!info.GetObj)
        Unsupported(info);
    return info.GetObj(object, info);
}

void SetObjectProp(TObject* object, const TPropInfo& info, TObject* value)
{
    if (!info.SetObj)
        Unsupported(info);
    info.SetObj(object, info, value);
}

} // namespace Pavex
