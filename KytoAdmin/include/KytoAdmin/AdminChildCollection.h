#pragma once
// The child collections an administration element hands out (a record
// definition's metadata fields, a document definition's record
// definitions, the XML-indexing settings' document definitions): each over
// one container subsection of the element's section, of the element's own
// making.
//
// At the first read, under the element's lock: the collection is made and
// kept; the container is taken from the element's section, or made there
// (a plain section, its type its name) and recorded {Action 1, Name the
// container, Path its path, Type empty}; the collection is loaded over it
// (AdminIDCollection::Load: the instance's defaults when the container was
// just made, else its current section). The collection is kept before it
// is loaded: a failed load answers its failure and the collection, with
// what it built, is handed out at the next read without a new load. Each
// read then checks the out pointer and hands the collection out with one
// reference. No connection or validity is checked.

#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace KytoAdmin {

// The container `name` of `section`; made and recorded when missing
// (`made` tells).
inline SectionPtr ChildContainer(const SectionPtr& section, const ChangeRequestPtr& changes, const std::u16string& name,
                                 bool& made)
{
    made = !section->SectionExists(name);
    if (!made)
        return section->GetSection(name);
    const SectionPtr container = section->CreateSection(name, std::u16string());
    Tolvan::RequestChangeConfig::ChangeConfig change;
    change.Action(Tolvan::RequestChangeConfig::CreateSection);
    change.Name(container->UniqueID());
    change.Path(container->Path());
    changes->AddChange(change);
    return container;
}

// The read of the collection C (interface I) kept in `child` of `element`
// (an AdminElement), over the container `container` of elements of
// `elementType`.
template <class C, class I, class E>
Platform::HRESULT ChildCollection(E& element, Vorsk::SmartPtr<C>& child, const std::u16string& container,
                                  const std::u16string& elementType, I** out)
{
    return MethodBoundary(element, [&] {
        if (child.IsNull()) {
            C* created = nullptr;
            VorskCOM::Check(C::CreateInstance(&created));
            child = Vorsk::SmartPtr<C>(created, false);
            ValueHelpersDetail::CheckSection(element.Section());
            bool made = false;
            const SectionPtr section = ChildContainer(element.Section(), element.PendingChanges(), container, made);
            child->Load(section, made, elementType, element.Parent(), element.Connection(), element.PendingChanges());
        }
        VorskCOM::CheckPointer(out);
        I* face = child.Get();
        face->AddRef();
        *out = face;
        return Platform::S_OK;
    });
}

} // namespace KytoAdmin
