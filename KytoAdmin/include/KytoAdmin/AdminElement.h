#pragma once
// AdminElement: the template of every configuration object of the
// administration object model that is one section of the instance's
// configuration shown as a dispatch object (a physical index, a converter,
// a source...).
//
// A class derives from AdminElement<Class, CoClass, IThing, 3, 0> and
// provides IThing's methods and its dispatch table (VorskDispatchObject.h).
// Its section is a node of the root's administration copy of the
// configuration; its changes go to the root's one pending change request;
// it reaches the instance through the root's connection. Its parent (the
// root, not counted) is handed on to the objects it creates.
//
// Life: its creator makes it (CreateInstance), keeps a reference and calls
// Load once; scripts then use its methods. The root's apply leads to
// ChangesApplied, the root's discard (or an owner's InvalidateChildren) to
// Invalidate, after which every checking method answers message 8 "The
// object is invalid." with KYTOADMIN_E_OBJECT_INVALID. An element removed
// from its collection stays valid on its detached section.
//
// Hooks, virtual and empty by default, run under the element's lock:
// InvalidateChildren (invalidate the children the class caches),
// ChangesApplied (pass the notice of applied changes on), BeforeRemove
// (prepare for removal from the collection).
//
// Every method holds the element's lock (a recursive mutex) for its whole
// run; requests take the connection's lock after it.

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>
#include <KytoAdmin/AdminValueHelpers.h>
#include <KytoAdmin/InstanceConnection.h>
#include <KytoAdmin/KytoAdminMessageIds.h>

#include <InstanceHelper/ConfigSectionRecords.h>
#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskString.h>

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace KytoAdmin {

class COMAdmin;

// Fetches a section for a load: code 3 with `path`, or code 4 with it when
// `defaults`; an answer with its error flag raises its text (the system's
// text of E_FAIL when it has none) with E_FAIL in the name of T. Pipe
// failures are those of SendInstanceRequest.
template <class T>
SectionPtr FetchSectionForLoad(const std::u16string& path, bool defaults, const T* caller,
                               const InstanceConnectionPtr& connection)
{
    Tolvan::ResultRetrieveConfigSection result;
    if (defaults) {
        Tolvan::RequestRetrieveDefaultsAndInstances request;
        request.SetSection(path);
        SendInstanceRequest(Tolvan::InstanceMessages::RetrieveDefaultsAndInstances, request, result, caller,
                            connection);
    } else {
        Tolvan::RequestRetrieveConfigSection request;
        request.SetSection(path);
        SendInstanceRequest(Tolvan::InstanceMessages::RetrieveConfigSection, request, result, caller, connection);
    }
    std::u16string error;
    if (result.GetError(error))
        KytoAdmin::ReportError<T>(error, Platform::E_FAIL);
    if (result.Section().IsNull())
        KytoAdmin::ReportError<T>(std::u16string(), Platform::E_FAIL);
    return result.Section();
}

template <class T, class CoClass, class Interface, unsigned Major = 3, unsigned Minor = 0>
class AdminElement : public VorskCOM::DispatchObject<T, CoClass, Interface, Major, Minor> {
public:
    // Binds the element and completes its section from the instance: with
    // `isNew` false the section itself (code 3, its path and unique ID),
    // with it true the defaults of its kind (code 4, its definitions path).
    void Load(const SectionPtr& section, bool isNew, COMAdmin* parent, const InstanceConnectionPtr& connection,
              const ChangeRequestPtr& changes)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        if (m_Section != section)
            m_Section = section;
        m_Parent = parent;
        m_Connection = connection;
        m_PendingChanges = changes;
        const SectionPtr fetched =
            FetchSectionForLoad(isNew ? m_Section->DefaultPath() : m_Section->Path() + m_Section->UniqueID(), isNew,
                                static_cast<const T*>(this), m_Connection);
        CopyMissingSections(fetched, m_Section);
        CopyMissingValues(fetched, m_Section);
    }

    // Turns the element invalid for good, then its InvalidateChildren hook.
    void Invalidate()
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        m_IsValid = false;
        InvalidateChildren();
    }

    // The hooks (see above).
    virtual void InvalidateChildren() {}
    virtual void ChangesApplied() {}
    virtual void BeforeRemove() {}

    // The section's unique ID as a decimal number.
    Platform::HRESULT get_ID(std::int32_t* id)
    {
        return MethodBoundary(*this, [&] {
            CheckValid();
            VorskCOM::CheckPointer(id);
            *id = SectionID();
            return Platform::S_OK;
        });
    }

    const SectionPtr& Section() const { return m_Section; }
    COMAdmin* Parent() const { return m_Parent; }
    const InstanceConnectionPtr& Connection() const { return m_Connection; }
    const ChangeRequestPtr& PendingChanges() const { return m_PendingChanges; }
    bool IsValid() const { return m_IsValid; }
    std::int32_t SectionID() const
    {
        const std::u16string& id = m_Section->UniqueID();
        return Vorsk::StringToInt(id.data(), id.size(), 10);
    }

    // Message 8 when the element is invalid.
    void CheckValid() const
    {
        if (!m_IsValid)
            KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::OBJECT_INVALID), KYTOADMIN_E_OBJECT_INVALID);
    }
    // The value names whose own property ran on this element (each once, in
    // the order of first use): the by-name operations refuse them.
    void RegisterDedicated(const std::u16string& name)
    {
        if (std::find(m_DedicatedProperties.begin(), m_DedicatedProperties.end(), name) == m_DedicatedProperties.end())
            m_DedicatedProperties.push_back(name);
    }
    bool IsDedicated(const std::u16string& name) const
    {
        return std::find(m_DedicatedProperties.begin(), m_DedicatedProperties.end(), name) !=
               m_DedicatedProperties.end();
    }
    // Message 18 "Use the property %1 on the object instead." with E_FAIL
    // for a name that has a dedicated property on this element.
    void CheckNotDedicated(const std::u16string& name) const
    {
        if (IsDedicated(name))
            KytoAdmin::ReportError<T>(KYTOADMIN_MESSAGE(Messages::USE_DEDICATED_PROPERTY, name), Platform::E_FAIL);
    }

protected:
    AdminElement() = default;
    virtual ~AdminElement() = default;

    // ---- What the element classes share ----

    // The frame of a value property: `name` registered as dedicated, then
    // no connection (the bare KYTOADMIN_E_NOT_CONNECTED), then message 8.
    void ValueFrame(const std::u16string& name)
    {
        RegisterDedicated(name);
        ConnectedFrame();
    }
    // The frame of the by-name operations, which register nothing.
    void ConnectedFrame() const
    {
        if (m_Connection.IsNull())
            ThrowError(KYTOADMIN_E_NOT_CONNECTED);
        CheckValid();
    }

    // The value properties over the value `name` of the element's section,
    // each in its value frame (AdminValueHelpers.h for the rest).
    Platform::HRESULT GetTextProperty(const std::u16string& name, Platform::BSTR* text)
    {
        return MethodBoundary(*this, [&] {
            ValueFrame(name);
            GetConfigValue(m_Section, name, Self(), text);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT PutTextProperty(const std::u16string& name, Platform::BSTR text)
    {
        return MethodBoundary(*this, [&] {
            ValueFrame(name);
            PutConfigValue(m_Section, m_PendingChanges, name, Self(), text);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT GetBoolProperty(const std::u16string& name, Platform::VARIANT_BOOL* flag)
    {
        return MethodBoundary(*this, [&] {
            ValueFrame(name);
            GetConfigBool(m_Section, name, Self(), flag);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT PutBoolProperty(const std::u16string& name, Platform::VARIANT_BOOL flag)
    {
        return MethodBoundary(*this, [&] {
            ValueFrame(name);
            PutConfigBool(m_Section, m_PendingChanges, name, Self(), flag);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT GetIntProperty(const std::u16string& name, std::int32_t* number)
    {
        return MethodBoundary(*this, [&] {
            ValueFrame(name);
            GetConfigInt(m_Section, name, Self(), number);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT PutIntProperty(const std::u16string& name, std::int32_t number)
    {
        return MethodBoundary(*this, [&] {
            ValueFrame(name);
            PutConfigInt(m_Section, m_PendingChanges, name, Self(), number);
            return Platform::S_OK;
        });
    }

    // Any value by name: the connected frame, then a name whose own
    // property ran on this element is refused (message 18).
    Platform::HRESULT GetAdvancedValue(Platform::BSTR name, Platform::VARIANT* value)
    {
        return MethodBoundary(*this, [&] {
            ConnectedFrame();
            if (name != nullptr)
                CheckNotDedicated(std::u16string(name, Platform::SysStringLen(name)));
            GetConfigProperty(m_Section, name, Self(), value);
            return Platform::S_OK;
        });
    }
    Platform::HRESULT SetAdvancedValue(Platform::BSTR name, const Platform::VARIANT& value)
    {
        return MethodBoundary(*this, [&] {
            ConnectedFrame();
            if (name != nullptr)
                CheckNotDedicated(std::u16string(name, Platform::SysStringLen(name)));
            PutConfigProperty(m_Section, m_PendingChanges, name, Self(), value);
            return Platform::S_OK;
        });
    }
    // A value's default from the instance (code 4); no dedicated check.
    Platform::HRESULT GetDefaultValue(Platform::BSTR name, Platform::VARIANT* value)
    {
        return MethodBoundary(*this, [&] {
            ConnectedFrame();
            GetDefaultConfigValue(m_Section, m_Connection, name, Self(), value);
            return Platform::S_OK;
        });
    }

    // A child collection C kept in `kept`: at the first call made and kept
    // before it loads (a failed load keeps what it built and is the call's
    // failure; later calls hand out the same object), over the subsection
    // `container` of the element's section, made with an empty type and
    // recorded (Action 1) when missing, in which case the collection loads
    // from the defaults of its kind; its elements are of `elementType`.
    // Runs under the element's lock.
    template <class C>
    C& ChildCollection(Vorsk::SmartPtr<C>& kept, const std::u16string& container, const std::u16string& elementType)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        if (!kept.IsNull())
            return *kept;
        if (m_Section.IsNull())
            ThrowError(Platform::E_FAIL);
        C* created = nullptr;
        VorskCOM::Check(C::CreateInstance(&created));
        kept = Vorsk::SmartPtr<C>(created, false);
        bool made = false;
        SectionPtr section;
        if (m_Section->SectionExists(container)) {
            section = m_Section->GetSection(container);
        } else {
            section = m_Section->CreateSection(container, std::u16string());
            Tolvan::RequestChangeConfig::ChangeConfig change;
            change.Action(Tolvan::RequestChangeConfig::CreateSection);
            change.Name(section->UniqueID());
            change.Path(section->Path());
            m_PendingChanges->AddChange(change);
            made = true;
        }
        kept->Load(section, made, elementType, m_Parent, m_Connection, m_PendingChanges);
        return *kept;
    }

    // Hands `child` out through its interface I with one reference, as I or
    // as one of its bases (IDispatch): E_POINTER for a null `out`.
    template <class I, class C, class Out>
    static void HandOutChild(const Vorsk::SmartPtr<C>& child, Out** out)
    {
        VorskCOM::CheckPointer(out);
        I* face = child.Get();
        face->AddRef();
        *out = face;
    }

    // Binds the element without fetching anything: for the classes whose
    // own binding completes the section otherwise (schedules, tasks).
    void Bind(const SectionPtr& section, COMAdmin* parent, const InstanceConnectionPtr& connection,
              const ChangeRequestPtr& changes)
    {
        std::lock_guard<std::recursive_mutex> lock(this->ObjectLock());
        if (m_Section != section)
            m_Section = section;
        m_Parent = parent;
        m_Connection = connection;
        m_PendingChanges = changes;
    }

private:
    const T* Self() const { return static_cast<const T*>(this); }

    SectionPtr m_Section;
    COMAdmin* m_Parent = nullptr;
    InstanceConnectionPtr m_Connection;
    ChangeRequestPtr m_PendingChanges;
    std::vector<std::u16string> m_DedicatedProperties;
    bool m_IsValid = true;
};

} // namespace KytoAdmin
