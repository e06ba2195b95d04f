#pragma once
// COMQueryHighlighter (IQueryHighlighter): the caller's highlighting
// preferences and the instance's two highlighting services.
//
// The preferences (four switches and the tag pairs) are fetched from the
// instance once (request 1012) and kept here; after the first change they
// travel with every highlighting request (1011, 1013) until Reload, before
// it the instance applies its own. HighlightQuery returns a query with its
// term groups in tag pairs as 7-bit text; HighlightQueryInDocument streams
// the instance's highlighted copy of a loaded search document into an
// IStream (and flushes an IResponse beside it) as it arrives.
//
// A fetch reads into a fresh record and takes it only when it is whole and
// its envelope carries no error; otherwise it fails with the instance's
// text and the next member fetches again. Every member holds the
// highlighter's lock for its whole run; each exchange has a pipe of its own
// and ends its conversation on every path.

#include <KytoSearch/KytoSearchExport.h>
#include <KytoSearch/KytoSearchIds.h>
#include <KytoSearch/KytoSearchInterfaces.h>

#include "COMHighlightTags.h"
#include "KytoSearchBase.h"

#include <InstanceHelper/HighlightQueryUserPrefs.h>
#include <InstanceHelper/HighlightedDocumentReader.h>

#include <VorskCOMHelper/VorskDispatchObject.h>

#include <VorskBase/VorskSmartPtr.h>

#include <Platform/ComStream.h>

#include <string>

namespace KytoSearch {

// A page response as the output sink of a highlighted document: asked
// whether its client is connected and flushed after every piece (it is not
// written to: the stream beside it is).
class KYTOSEARCH_EXPORT ResponseOutputSink : public Tolvan::HighlightOutputSink {
public:
    explicit ResponseOutputSink(Platform::IResponse* response);
    ~ResponseOutputSink() override;
    ResponseOutputSink(const ResponseOutputSink&) = delete;
    ResponseOutputSink& operator=(const ResponseOutputSink&) = delete;

    bool Write(const void*, std::uint32_t) override { return true; }
    bool Commit() override { return true; }
    bool Flush() override;
    bool IsClientConnected() override;

private:
    Platform::IResponse* m_Response;
};

// A page's stream as the output sink of a highlighted document: written,
// and committed after every piece. A stream without transactions answers
// its commit STG_E_UNIMPLEMENTEDFUNCTION (the library's stream over a
// buffer, a file's among them): it has nothing to commit, which is no
// refusal. Any other failed write or commit is.
class KYTOSEARCH_EXPORT DocumentStreamSink : public Tolvan::HighlightOutputSink {
public:
    explicit DocumentStreamSink(Platform::IStream* stream);
    ~DocumentStreamSink() override;
    DocumentStreamSink(const DocumentStreamSink&) = delete;
    DocumentStreamSink& operator=(const DocumentStreamSink&) = delete;

    bool Write(const void* bytes, std::uint32_t count) override;
    bool Commit() override;
    bool Flush() override { return true; }
    bool IsClientConnected() override { return true; }

private:
    Platform::IStream* m_Stream;
};

class KYTOSEARCH_EXPORT COMQueryHighlighter
    : public VorskCOM::FTMDispatchObject<COMQueryHighlighter, QueryHighlighter, IQueryHighlighter, 3, 0> {
public:
    static const VorskCOM::DispatchTable& Table();
    // A new highlighter of the search object `connection`.
    static Vorsk::SmartPtr<COMQueryHighlighter> Create(KytoSearchBase* connection);

    void SetConnection(KytoSearchBase* connection);

    // For the tests: the state of the preferences.
    bool Loaded() const
    {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        return m_Loaded;
    }
    bool Modified() const
    {
        std::lock_guard<std::recursive_mutex> lock(ObjectLock());
        return m_Modified;
    }

    Platform::HRESULT get_UseStemming(Platform::VARIANT_BOOL* use) override;
    Platform::HRESULT put_UseStemming(Platform::VARIANT_BOOL use) override;
    Platform::HRESULT get_UseStopWords(Platform::VARIANT_BOOL* use) override;
    Platform::HRESULT put_UseStopWords(Platform::VARIANT_BOOL use) override;
    Platform::HRESULT get_IgnoreAccents(Platform::VARIANT_BOOL* ignore) override;
    Platform::HRESULT put_IgnoreAccents(Platform::VARIANT_BOOL ignore) override;
    Platform::HRESULT get_UseWildcards(Platform::VARIANT_BOOL* use) override;
    Platform::HRESULT put_UseWildcards(Platform::VARIANT_BOOL use) override;
    Platform::HRESULT get_HighlightTags(IHighlightTags** tags) override;
    Platform::HRESULT Reload() override;
    Platform::HRESULT HighlightQuery(Platform::BSTR query, std::int32_t physicalIndexId,
                                     Platform::BSTR* highlighted) override;
    Platform::HRESULT HighlightQueryInDocument(ISearchDocument* document, Platform::BSTR query,
                                               Platform::IUnknown* output) override;

private:
    using Switch = bool (Tolvan::HighlightQueryUserPrefs::*)() const;
    using SetSwitch = void (Tolvan::HighlightQueryUserPrefs::*)(bool);

    // Fetches the preferences unless they are loaded (request 1012).
    void LoadUserPrefs();
    // Carries the tags' edits into the preferences (and marks them changed).
    void StoreTagsInUserPrefs();
    Platform::HRESULT GetSwitch(Switch get, Platform::VARIANT_BOOL* value);
    Platform::HRESULT PutSwitch(Switch get, SetSwitch set, Platform::VARIANT_BOOL value);
    // Publishes the instance's failure and throws with its code.
    [[noreturn]] void ReportInstanceError(const Tolvan::ResultDefaultCommand& result);
    KytoSearchBase& Connection() const;

    SearchReference m_Connection;
    bool m_Loaded = false;
    bool m_Modified = false;
    Tolvan::HighlightQueryUserPrefs m_Prefs;
    Vorsk::SmartPtr<COMHighlightTags> m_Tags;
};

} // namespace KytoSearch
