#include <Crawlers/MAPIAddress.h>

#include <Crawlers/CrawlerException.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

namespace Tolvan::MAPIAddress {

std::u16string IdentifierStep(const VorskMAPI::EntryID& entryId, bool caseSensitive)
{
    std::u16string text;
    entryId.AsString(text);
    return caseSensitive ? text : Vorsk::ToLower(text);
}

std::u16string AttachmentStep(const VorskMAPI::RecordKey& key)
{
    std::u16string text;
    key.AsString(text);
    return text;
}

std::vector<std::u16string> Pieces(const std::u16string& address)
{
    std::vector<std::u16string> pieces;
    std::size_t start = 0;
    while (start <= address.size()) {
        const std::size_t end = std::min(address.find(u'/', start), address.size());
        if (end > start)
            pieces.push_back(address.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

MAPIFolderAddress OpenFolder(const VorskMAPI::SessionPtr& session, const std::u16string& nameURI, bool caseSensitive)
{
    const std::vector<std::u16string> pieces = Pieces(nameURI);
    if (pieces.size() < 2)
        throw MAPICrawlerException(Vorsk::MakeMessage(CrawlersMessages::MODULE, CrawlersMessages::NOT_FOUND,
                                                      "Crawlers/src/MAPICrawler", __LINE__, nameURI));
    MAPIFolderAddress opened;
    opened.store = session->OpenMsgStore(pieces[1]);
    VorskMAPI::EntryID entryId;
    opened.store->GetEntryID(entryId);
    opened.steps.push_back(IdentifierStep(entryId, caseSensitive));
    opened.nameURI = SCHEME + pieces[1];

    VorskMAPI::Folder folder = opened.store->GetIPMRootFolder();
    folder.GetEntryID(entryId);
    opened.steps.push_back(IdentifierStep(entryId, caseSensitive));
    for (std::size_t piece = 2; piece < pieces.size(); ++piece) {
        folder = folder.OpenSubFolder(pieces[piece]);
        folder.GetEntryID(entryId);
        opened.steps.push_back(IdentifierStep(entryId, caseSensitive));
        opened.nameURI += u"/" + pieces[piece];
    }
    opened.folder = Vorsk::SmartPtr<VorskMAPI::Folder>(new VorskMAPI::Folder(folder));
    opened.identifierURI = SCHEME;
    for (std::size_t step = 0; step < opened.steps.size(); ++step)
        opened.identifierURI += (step == 0 ? u"" : u"/") + opened.steps[step];
    return opened;
}

} // namespace Tolvan::MAPIAddress
