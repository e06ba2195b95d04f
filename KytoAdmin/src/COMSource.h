#pragma once
// COMSource: one source (a file tree, a web site or a mail store) of a
// collection, an administration element over its "Source" section under
// the collection's "Sources": its settings, by their own properties or by
// name, its children (made and loaded at their first read), and the
// control of its crawling in the running instance.
//
// Its full section path, /Kyto/PhysicalIndexes/<index>/Collections/
// <collection>/Sources/<source>, names it in every request; its scheduled
// tasks are the "SourceTasks" whose "GroupName" is
// "<index>.<collection>.<source>", which its removal takes from their
// schedules first.

#include "COMAddressPatterns.h"
#include "COMDocumentTypes.h"
#include "COMFields.h"
#include "COMStartingAddresses.h"
#include "COMURIToFileMappings.h"
#include "COMXMLIndexing.h"

#include <KytoAdmin/AdminElement.h>
#include <KytoAdmin/KytoAdminExport.h>
#include <KytoAdmin/KytoAdminScheduleInterfaces.h>
#include <KytoAdmin/KytoAdminSourceInterfaces.h>

#include <CrawlersEngine/SourceInfo.h>

#include <VorskCOMHelper/VorskDispatchTable.h>

namespace KytoAdmin {

// The root's schedules as a removal of sources needs them: the
// collection, or the failure of the root's get_Schedules.
struct RootSchedules {
    Vorsk::SmartPtr<ISchedules> schedules;
    Platform::HRESULT failure = Platform::S_OK;
};

// Asks `root` (none: E_UNEXPECTED) for its schedules. Takes the root's
// lock: no lock of a collection or element below it may be held.
KYTOADMIN_EXPORT RootSchedules SchedulesOfRoot(COMAdmin* root);

class KYTOADMIN_EXPORT COMSource : public AdminElement<COMSource, Source, ISource, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();

    Platform::HRESULT Refresh(Platform::VARIANT_BOOL forceRefresh) override;
    Platform::HRESULT StopRefresh() override;
    Platform::HRESULT PauseRefresh() override;
    Platform::HRESULT ResumeRefresh() override;
    Platform::HRESULT RefreshURI(Platform::BSTR address, Platform::VARIANT_BOOL recursive,
                                 Platform::VARIANT_BOOL forceRefresh, Platform::VARIANT_BOOL commit) override;
    Platform::HRESULT DeleteURI(Platform::BSTR address, Platform::VARIANT_BOOL recursive, Platform::VARIANT_BOOL commit,
                                Platform::VARIANT_BOOL* deleted) override;
    Platform::HRESULT get_Name(Platform::BSTR* name) override;
    Platform::HRESULT put_Name(Platform::BSTR name) override;
    Platform::HRESULT get_ID(std::int32_t* id) override { return AdminElement::get_ID(id); }
    Platform::HRESULT get_Description(Platform::BSTR* description) override;
    Platform::HRESULT put_Description(Platform::BSTR description) override;
    Platform::HRESULT get_Fields(Platform::IDispatch** fields) override;
    Platform::HRESULT get_LiveIndexing(Platform::VARIANT_BOOL* enabled) override;
    Platform::HRESULT put_LiveIndexing(Platform::VARIANT_BOOL enabled) override;
    Platform::HRESULT get_User(Platform::BSTR* user) override;
    Platform::HRESULT put_User(Platform::BSTR user) override;
    Platform::HRESULT put_Password(Platform::BSTR password) override;
    Platform::HRESULT get_SourceInfo(Platform::IDispatch** info) override;
    Platform::HRESULT get_StartingAddresses(Platform::IDispatch** addresses) override;
    Platform::HRESULT get_AddressPatterns(Platform::IDispatch** patterns) override;
    Platform::HRESULT get_DocumentTypes(Platform::IDispatch** types) override;
    Platform::HRESULT get_URIToFileMappings(Platform::IDispatch** mappings) override;
    Platform::HRESULT get_XMLIndexing(Platform::IDispatch** indexing) override;
    // Any value of the section; a name whose own property ran on this
    // object is refused (message 18).
    Platform::HRESULT GetAdvancedProperty(Platform::BSTR name, Platform::VARIANT* value) override;
    Platform::HRESULT SetAdvancedProperty(Platform::BSTR name, Platform::VARIANT value) override;
    Platform::HRESULT GetAdvancedPropertyDefault(Platform::BSTR name, Platform::VARIANT* value) override;

    // Invalidates the starting addresses, fields and address patterns it
    // holds (not its document types, mappings or XML-indexing settings).
    void InvalidateChildren() override;
    // Passes the notice on to the elements of its starting addresses,
    // fields, address patterns and document types.
    void ChangesApplied() override;
    // Takes the source's scheduled tasks from their schedules (message 7
    // naming the call that failed; the tasks removed before stay removed).
    void BeforeRemove() override;

    // The proxy settings, outside the interface.
    virtual Platform::HRESULT get_ProxyServer(Platform::BSTR* server);
    virtual Platform::HRESULT put_ProxyServer(Platform::BSTR server);
    virtual Platform::HRESULT get_ProxyPort(std::int32_t* port);
    virtual Platform::HRESULT put_ProxyPort(std::int32_t port);

    // The schedules the next BeforeRemove works with, taken from the root
    // by the collection before its own lock (the root's lock comes first);
    // prepared without schedules and without a failure, BeforeRemove takes
    // no tasks. Unprepared, BeforeRemove asks the root itself.
    KYTOADMIN_EXPORT void PrepareRemoval(const RootSchedules& schedules);
    // The text of the section's "SchemeType" (own or inherited), empty
    // without one.
    KYTOADMIN_EXPORT std::u16string SchemeType() const;
    // The source's ID in every request: its section's full path.
    std::u16string SourceID() const;

private:
    // The frame of the value properties: the name registered as dedicated,
    // then no connection (0x80040203), then message 8.
    void PropertyFrame(const std::u16string& name);
    // The same for the by-name operations, which register nothing.
    void AdvancedFrame() const;
    Platform::HRESULT GetText(const std::u16string& name, Platform::BSTR* text);
    Platform::HRESULT PutText(const std::u16string& name, Platform::BSTR text);
    // An address of this source as the instance takes it in code 10 and
    // 11 (message 15 for one that is no address of its kind).
    std::u16string NormalizeAddress(Platform::BSTR address);
    // Code 15: the source's information (an error answer: its text with its
    // code, E_FAIL for 0).
    Tolvan::SourceInfo AskSourceInfo();
    // Removes the tasks, or answers the context text of the call that
    // failed and its code.
    bool RemoveScheduledTasks(ISchedules& schedules, const std::u16string& group, std::u16string& context,
                              Platform::HRESULT& failure);

    // A collection child: made and loaded at the first read (its container
    // made and recorded when the source lacks it, the source's scheme
    // mirrored into it when `mirrorScheme`), then handed out.
    template <class C, class I>
    Platform::HRESULT CollectionChild(Vorsk::SmartPtr<C>& child, const std::u16string& containerType,
                                      const std::u16string& elementType, bool mirrorScheme, Platform::IDispatch** out);
    // The container `type` of the source's section, made and recorded when
    // missing (`made` tells).
    SectionPtr Container(const std::u16string& type, bool& made);

    Vorsk::SmartPtr<COMStartingAddresses> m_StartingAddresses;
    Vorsk::SmartPtr<COMFields> m_Fields;
    Vorsk::SmartPtr<COMAddressPatterns> m_AddressPatterns;
    Vorsk::SmartPtr<COMDocumentTypes> m_DocumentTypes;
    Vorsk::SmartPtr<COMURIToFileMappings> m_URIToFileMappings;
    Vorsk::SmartPtr<COMXMLIndexing> m_XMLIndexing;
    RootSchedules m_RemovalSchedules;
    bool m_RemovalPrepared = false;
};

} // namespace KytoAdmin
