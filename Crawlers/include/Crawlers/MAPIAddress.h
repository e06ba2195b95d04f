#pragma once
// The two addresses of every mail item, both beginning "mapi://", with "/"
// before store, folder and message steps and "?" before attachment steps:
//
//   identifier address  the hexadecimal texts of the entry identifiers of
//                       the store, its top folder (the IPM root), each
//                       folder and the message (lower-cased unless the
//                       source is case-sensitive), then the record keys of
//                       attachments as they are. The index knows items by it.
//   name-form address   the store's display name, the folder names (the IPM
//                       root adds no step), the message's subject and the
//                       attachments' names, as they are: nothing escaped,
//                       never lower-cased. Administrators write starting
//                       addresses, filters match and logs show this form.
//
// Reading a name-form address splits it at every "/" and drops the empty
// pieces: the first piece (the scheme) is skipped, the second names the
// store, each further one a folder below the previous, starting from the
// IPM root. So "//" counts as one "/", a store-only address names the IPM
// root folder, and a folder whose name holds "/" cannot be named.

#include <Crawlers/CrawlersExport.h>

#include <VorskMAPI/VorskEntryID.h>
#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskSession.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>
#include <vector>

namespace Tolvan {

// A folder opened from its name-form address, with both its addresses.
struct CRAWLERS_EXPORT MAPIFolderAddress {
    VorskMAPI::MessageStorePtr store;
    Vorsk::SmartPtr<VorskMAPI::Folder> folder;
    std::u16string identifierURI;
    std::u16string nameURI;
    // The identifier steps from the store down to the folder (store, IPM
    // root, folders), each one's parent the step before it.
    std::vector<std::u16string> steps;
};

namespace MAPIAddress {

inline constexpr char16_t SCHEME[] = u"mapi://";

// The non-empty pieces between the "/" of an address, in order: the
// scheme ("mapi:"), then the steps.
CRAWLERS_EXPORT std::vector<std::u16string> Pieces(const std::u16string& address);

// The step of an entry identifier: its hexadecimal text, lower-cased one
// code unit at a time unless `caseSensitive`.
CRAWLERS_EXPORT std::u16string IdentifierStep(const VorskMAPI::EntryID& entryId, bool caseSensitive);
// The step of an attachment: its record key's text, as it is.
CRAWLERS_EXPORT std::u16string AttachmentStep(const VorskMAPI::RecordKey& key);

// Opens the store and folders that a name-form address names and builds
// both its addresses. An address without a store piece raises
// MAPICrawlerException ("Not found: %1" naming it); what the mail library
// cannot open raises its own error.
CRAWLERS_EXPORT MAPIFolderAddress OpenFolder(const VorskMAPI::SessionPtr& session, const std::u16string& nameURI,
                                             bool caseSensitive);

} // namespace MAPIAddress

} // namespace Tolvan
