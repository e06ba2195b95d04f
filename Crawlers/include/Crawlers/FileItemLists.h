#pragma once
// The two item lists a file refresh walk merges: what one folder holds on
// disk (PathList), and what the index holds directly under one folder URI
// (IndexedURIList, also used by the mail-store crawler's refresh).
//
// PathList lists a folder the walk holds open (Platform/WalkedFolder.h)
// once (every entry but "." and ".."; a raised stop flag ends it early),
// each entry with its kind as the listing tells it (a link is a link,
// whatever it names), and sorts the entries by their file addresses (VorskNetwork::URI of the path, the
// unescaped form, in lower case when the source is not case-sensitive):
// the order of the index's URIs, which the walk merges with it. A name that
// is not UTF-8 is listed with its bytes (Platform/Utf8.h); its address
// escapes them, so it sorts where its address does.
//
// IndexedURIList pages through the index, a batch of at most `batchSize`
// URIs at a time, from the parent URI itself: the child files or the child
// folders of the parent, in the index's ascending URI order.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/ItemListCallInterface.h>

#include <Platform/WalkedFolder.h>
#include <Tolvan/SourceKey.h>
#include <VorskFile/VorskPath.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Tolvan {

class CommandDispatcherCallInterface;

class CRAWLERS_EXPORT PathList : public ItemListCallInterface<std::vector<VorskFile::PathT<char16_t>>> {
public:
    using Path = VorskFile::PathT<char16_t>;
    using Kind = Platform::WalkedFolder::Kind;

    PathList(Platform::WalkedFolder::Ptr folder, bool caseSensitive);
    ~PathList() override;

    // Lists and sorts; the file layer's listing errors are raised
    // (CannotListAllFilesException, FileAccessDeniedException when the
    // folder refuses to be read).
    Position First(const std::atomic<bool>& stop) override;
    void Next(Position& position, const std::atomic<bool>& /*stop*/) override { ++position; }
    bool IsEnd(const Position& position) const override { return position == m_End; }
    Position Clear() override;

    // The key an item sorts by: its address (lower-cased for a list that is
    // not case-sensitive); its path for an item no address can name.
    const std::u16string& Key(const Position& position) const { return m_Keys[position - m_Items.begin()]; }
    // The item's name in the folder, and its kind as listed.
    const std::string& Name(const Position& position) const { return m_Names[position - m_Items.begin()]; }
    Kind KindOf(const Position& position) const { return m_Kinds[position - m_Items.begin()]; }
    const Platform::WalkedFolder::Ptr& Folder() const { return m_Folder; }

    // Finds the first item whose key is not less than `target` (a key as
    // above; bisection). Found: `after` is the position after it. Not
    // found: `after` is the first greater item (or the end). `last` is the
    // last item's position (the end for an empty list).
    bool Locate(const std::u16string& target, Position& after, Position& last);

private:
    ItemVector m_Items;
    // m_Keys[i], m_Names[i] and m_Kinds[i] are those of m_Items[i].
    std::vector<std::u16string> m_Keys;
    std::vector<std::string> m_Names;
    std::vector<Kind> m_Kinds;
    Position m_End;
    Platform::WalkedFolder::Ptr m_Folder;
    bool m_CaseSensitive;
};

class CRAWLERS_EXPORT IndexedURIList : public ItemListCallInterface<std::vector<std::u16string>> {
public:
    IndexedURIList(CommandDispatcherCallInterface* dispatcher, const std::u16string& parentURI, const SourceKey& key,
                   std::uint32_t batchSize, bool directories, bool withAttachments, bool caseSensitive);
    ~IndexedURIList() override;

    Position First(const std::atomic<bool>& stop) override;
    void Next(Position& position, const std::atomic<bool>& stop) override;
    bool IsEnd(const Position& position) const override { return position == m_End; }
    Position Clear() override;

private:
    // One batch from `start`; the next batch's start into m_NextURI.
    void Fetch(const std::u16string& start, const std::atomic<bool>& stop);

    ItemVector m_Items;
    Position m_End;
    CommandDispatcherCallInterface* m_Dispatcher;
    std::u16string m_ParentURI;
    std::u16string m_NextURI;
    SourceKey m_SourceKey;
    std::uint32_t m_BatchSize;
    bool m_Directories;
    bool m_WithAttachments;
    bool m_CaseSensitive;
};

} // namespace Tolvan
