// Random streams of commands, conversions, completions, failures and
// source stops, checked after every step against a plain model of the
// spool's rules: pending keys, the cancellation table (written as
// predicates over every pending command rather than scans), queue orders,
// statistics, stopped conversions and conversion places.

#include "SpoolTestSupport.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskSoak.h>

#include <algorithm>
#include <deque>
#include <map>
#include <random>
#include <tuple>

namespace Tolvan {
namespace {

using namespace Testing;

// Each round drives a real spool and a SpoolModel through the same random steps on one thread.
// Step picks an operation, calls the spool first and then repeats its effect on the model, which
// works with the very same command objects. Check then compares a snapshot of the spool with the
// model by address, so a difference shows up at the step that caused it. Having few sources and
// URIs makes commands often replace or cancel one another.
const SourceKey MODEL_SOURCES[] = {SourceKey(1, 1, 1), SourceKey(1, 1, 2), SourceKey(1, 2, 1)};
// Chosen for the edges of prefix matching: "ab" starts with "a" but is not below it, "a/" already
// ends in a slash, and "a/b?x/y" has a slash only after the question mark.
const std::u16string MODEL_URIS[] = {u"a", u"a/", u"a/b", u"a/b/c", u"a/b?x/y", u"ab", u"a?q", u"b"};
// A round has 300 steps and a step adds at most one top-level add, so fewer than 1000 places are
// ever held. The test has a single thread, so a wait for a place would have nobody to end it.
constexpr std::uint32_t MODEL_MAXIMUM = 1000; // crawlers never wait here

// A text shorter than the prefix compares unequal, so "a" does not have the prefix "a/". An empty
// prefix matches every text.
bool Prefixed(const std::u16string& text, const std::u16string& prefix)
{
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Accepts only attachment work or an add that has a document, since anything else is cast to
// AddCommand and its document dereferenced. Affected rules out the other cases before calling.
std::int32_t RetrievedDate(const Command& command)
{
    if (command.GetType() == Command::ADD_ATTACHMENT)
        return static_cast<const AddAttachmentCommand&>(command).GetRetrievedDate().UTCTime();
    return static_cast<const AddCommand&>(command).GetDocument()->RetrievedDate().UTCTime();
}

// Commands are identified by address throughout, because a replaced command can still be in
// conversion while a newer one is pending under the same key.
class SpoolModel {
public:
    using Key = std::tuple<SourceKey, std::int32_t, std::u16string>;
    // The documents still to be drawn, in stream order. The command stays pending until the last
    // of them is taken.
    struct Attachments {
        CommandPtr command;
        std::deque<std::u16string> documents;
    };

    // At most one command is pending per source, type and URI. As the type is part of the key, an
    // add and the attachment work for the same URI can be pending together.
    static Key KeyOf(const Command& command)
    {
        return {command.GetSourceKey(), command.GetType(), command.GetURI()};
    }
    // Finding the key is not enough: the entry may belong to a later command that replaced this
    // one, hence the comparison of addresses.
    bool IsCurrent(const Command& command) const
    {
        const auto found = pending.find(KeyOf(command));
        return found != pending.end() && found->second.Get() == &command;
    }
    // The arguments are changes, not totals. Counts are kept per physical index and collection, so
    // SourceKey(1, 1, 1) and SourceKey(1, 1, 2) share one entry.
    void Count(const SourceKey& key, int conversion, int indexing)
    {
        auto& count = statistics[{key.GetPhysicalIndexID(), key.GetCollectionID()}];
        count.waitingForConversion += conversion;
        count.waitingForIndexing += indexing;
    }
    // The result tells Cancel whether the command was in that queue and so whether a count has to
    // go down.
    static bool Erase(std::vector<CommandPtr>& queue, const Command& command)
    {
        const auto found = std::find_if(queue.begin(), queue.end(),
                                        [&](const CommandPtr& queued) { return queued.Get() == &command; });
        if (found == queue.end())
            return false;
        queue.erase(found);
        return true;
    }
    // Takes a pending command out of whichever queue holds it, lowers the matching count, gives up
    // its conversion place and drops its key. It leaves nextID alone; only Remove and the indexing
    // step restart the numbering.
    void Cancel(const CommandPtr& command)
    {
        bool wasWaiting = false;
        if (command->IsAddCommand()) {
            // A command already in conversion is only expected to be told to stop. Its
            // waiting-for-conversion count stays until Step ends the conversion; lowering it here
            // as well would subtract it twice.
            if (const auto channel = converting.find(command.Get()); channel != converting.end())
                ++expectedStops[channel->second];
            wasWaiting = Erase(conversionQueue, *command);
            if (wasWaiting)
                Count(command->GetSourceKey(), -1, 0);
        }
        // Attachment work counts as one waiting document however many documents it still holds, so
        // cancelling it subtracts one.
        for (auto work = attachmentQueue.begin(); work != attachmentQueue.end();) {
            if (work->command.Get() == command.Get()) {
                Count(command->GetSourceKey(), -1, 0);
                work = attachmentQueue.erase(work);
            } else {
                ++work;
            }
        }
        if (!wasWaiting && Erase(indexingQueue, *command))
            Count(command->GetSourceKey(), 0, -1);
        restricted.erase(command.Get());
        pending.erase(KeyOf(*command));
    }
    // Whether a new delete command cancels a pending target. Only adds and attachment work of the
    // same source qualify, so pending deletes and updates stay.
    bool Affected(const Command& deleteCommand, const Command& target) const
    {
        if (!(target.GetSourceKey() == deleteCommand.GetSourceKey()))
            return false;
        const std::int32_t type = target.GetType();
        const bool add = type == Command::ADD || type == Command::INTERNAL_ADD;
        const bool attachment = type == Command::ADD_ATTACHMENT;
        if (!add && !attachment)
            return false;
        const std::u16string& uri = deleteCommand.GetURI();
        const std::u16string& target_uri = target.GetURI();
        switch (deleteCommand.GetType()) {
        case Command::DELETE_URI:
        case Command::REMOVE_DOCUMENT: {
            // An exact match covers top-level adds only: an internal add of "a?q" is not cancelled
            // by deleting "a?q", though deleting "a" reaches it through the prefix "a?".
            if (type == Command::ADD && target_uri == uri)
                return true;
            if (attachment && target_uri == uri)
                return true;
            if (Prefixed(target_uri, uri + u"?"))
                return true;
            // Removing a document stops at the document and what is attached to it; only
            // DELETE_URI goes on to the URIs below.
            if (deleteCommand.GetType() == Command::REMOVE_DOCUMENT)
                return false;
            // Exactly one slash ends the prefix: both "a" and "a/" give "a/", which keeps "ab"
            // out.
            const std::u16string below = !uri.empty() && uri.back() == u'/' ? uri : uri + u"/";
            if (!Prefixed(target_uri, below))
                return false;
            if (static_cast<const DeleteURICommand&>(deleteCommand).GetRecursive())
                return true;
            // Without recursion only direct children match, and a slash after a question mark does
            // not count. Deleting "a" leaves "a/b/c", whose rest "b/c" has a slash, but cancels
            // "a/b?x/y", whose rest "b?x/y" is cut to "b".
            const std::u16string rest = target_uri.substr(below.size());
            return rest.substr(0, rest.find(u'?')).find(u'/') == std::u16string::npos;
        }
        case Command::REMOVE_OLDER_THAN: {
            // An add without a document has no date to compare, so it stays; the check must come
            // before RetrievedDate, which dereferences the document.
            if (add && !static_cast<const AddCommand&>(target).GetDocument())
                return false;
            // The limit itself is kept: with a limit of 0, a document dated -1 is cancelled and
            // one dated 0 stays.
            return RetrievedDate(target) <
                   static_cast<const RemoveOlderThanCommand&>(deleteCommand).GetOlderThan().UTCTime();
        }
        case Command::REMOVE_SOURCE:
            return true;
        default:
            return false;
        }
    }
    // Applies AddCommand; the spool has given the command its ID.
    void Add(const CommandPtr& command)
    {
        // A top-level add takes a conversion place unless its source is stopped; internal adds
        // take none of these places.
        if (command->GetType() == Command::ADD && !stoppedSources.count(command->GetSourceKey()))
            restricted.insert(command.Get());
        if (const auto old = pending.find(KeyOf(*command)); old != pending.end())
            Cancel(CommandPtr(old->second));
        // A new version of a document also makes the attachments still queued from its previous
        // version obsolete. They have a key of their own, so the replacement above does not reach
        // them.
        if (command->GetType() == Command::ADD) {
            const auto old = pending.find({command->GetSourceKey(), Command::ADD_ATTACHMENT, command->GetURI()});
            if (old != pending.end())
                Cancel(CommandPtr(old->second));
        }
        if (command->IsDeleteCommand()) {
            // Targets are collected first because Cancel erases from the map being iterated. The
            // delete command is not yet pending, so it cannot meet itself.
            std::vector<CommandPtr> cancelled;
            for (const auto& [key, target] : pending)
                if (Affected(*command, *target))
                    cancelled.push_back(target);
            for (const CommandPtr& target : cancelled)
                Cancel(target);
        }
        // IDs are consecutive. The spool must have accepted the command before this call, or it
        // would have no ID to check.
        EXPECT_EQ(command->GetID(), nextID + 1);
        ++nextID;
        pending[KeyOf(*command)] = command;
        if (command->IsAddCommand()) {
            // An internal add counts as waiting for conversion but joins no queue, since the
            // converting thread that draws it gets it directly.
            if (command->GetType() == Command::ADD)
                conversionQueue.push_back(command);
            Count(command->GetSourceKey(), 1, 0);
        } else {
            // Commands with nothing to convert go straight to indexing.
            indexingQueue.push_back(command);
            Count(command->GetSourceKey(), 0, 1);
        }
    }
    // A command that was replaced or cancelled earlier changes nothing here, so its successor
    // under the same key is kept.
    void Remove(const CommandPtr& command)
    {
        if (IsCurrent(*command))
            Cancel(command);
        // Numbering restarts once nothing is pending: the next command gets ID 1.
        if (pending.empty())
            nextID = 0;
    }

    // Iterated in key order, which is also the order Check expects from the spool's own list of
    // pending commands.
    std::map<Key, CommandPtr> pending;
    std::vector<CommandPtr> conversionQueue; // in ID order: IDs only grow
    // Kept in order of arrival, not of ID: an add joins only after its conversion, possibly behind
    // commands with higher IDs. Readers sort it with ByID.
    std::vector<CommandPtr> indexingQueue;
    std::deque<Attachments> attachmentQueue;
    std::map<const Command*, FakeChannel*> converting;
    std::map<FakeChannel*, int> expectedStops;
    std::set<const Command*> restricted;
    std::set<SourceKey> stoppedSources;
    PendingDocumentsStatistics statistics;
    // The last ID given out, not the next one; 0 while no command has been numbered since the last
    // restart.
    std::uint32_t nextID = 0;
    // Attachment work was taken while adds waited: an add goes next.
    bool conversionTurn = false;
};

// Works on a copy, so the model's own queue keeps its order.
std::vector<CommandPtr> ByID(std::vector<CommandPtr> commands)
{
    std::sort(commands.begin(), commands.end(),
              [](const CommandPtr& a, const CommandPtr& b) { return a->GetID() < b->GetID(); });
    return commands;
}

// The size assertion keeps the loop within both vectors. It returns from this function only, so
// the test loop has to look at HasFailure itself.
void ExpectSame(const std::vector<CommandPtr>& actual, const std::vector<CommandPtr>& expected, const char* what)
{
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (std::size_t i = 0; i < actual.size(); ++i)
        EXPECT_EQ(actual[i].Get(), expected[i].Get()) << what << " at " << i;
}

class SpoolModelTest : public SpoolFixture {
protected:
    // Runs after every step and takes one snapshot of the contents, so all the queues compared
    // belong to the same moment.
    void Check()
    {
        const CommandSpooler::Contents contents = spool->GetContents();
        std::vector<CommandPtr> pending;
        for (const auto& [key, command] : model.pending)
            pending.push_back(command);
        ExpectSame(contents.pending, pending, "pending");
        ExpectSame(contents.conversionQueue, ByID(model.conversionQueue), "conversion queue");
        ExpectSame(contents.indexingQueue, ByID(model.indexingQueue), "indexing queue");
        std::vector<CommandPtr> attachments;
        for (const auto& work : model.attachmentQueue)
            attachments.push_back(work.command);
        ExpectSame(contents.attachmentQueue, attachments, "attachment queue");
        EXPECT_EQ(contents.nextCommandID, model.nextID);
        // Compared in both directions. Indexing a missing key yields zero counts, so an entry that
        // has gone back to zero equals one that was never made.
        PendingDocumentsStatistics statistics = spool->GetPendingDocumentsStatistics();
        for (const auto& [key, count] : model.statistics)
            EXPECT_EQ(statistics[key], count);
        for (const auto& [key, count] : statistics)
            EXPECT_EQ(model.statistics[key], count);
        // The places held must match the model's restricted commands in number here and, in the
        // loop below, command by command.
        EXPECT_EQ(spool->ConversionPlaces().Holders(), static_cast<std::int32_t>(model.restricted.size()));
        EXPECT_LE(spool->ConversionPlaces().Holders(), spool->ConversionPlaces().MaxCount());
        for (const auto& [key, command] : model.pending)
            EXPECT_EQ(command->IsRestricted(), model.restricted.count(command.Get()) != 0);
        for (const auto& [channel, stops] : model.expectedStops)
            EXPECT_EQ(channel->stops, stops);
    }

    // Six draws in ten give an add. Removing a whole source is kept to one draw in forty, since it
    // would otherwise empty the spool too often for queues to build up.
    CommandPtr RandomCommand(std::mt19937& random)
    {
        const SourceKey& key = MODEL_SOURCES[random() % std::size(MODEL_SOURCES)];
        const std::u16string& uri = MODEL_URIS[random() % std::size(MODEL_URIS)];
        const LogEntryPtr entry(new Vorsk::LogEntry(documentsLog));
        switch (random() % 10) {
        case 0:
            return CommandPtr(new DeleteURICommand(key, uri, true, random() % 2 == 0, entry));
        case 1:
            return CommandPtr(new RemoveDocumentCommand(key, uri, true, entry));
        case 2:
            // The draw is unsigned, so it is cast before 3 is subtracted; the dates then run from
            // -3 to 3 and fall on both sides of the limits.
            return CommandPtr(new RemoveOlderThanCommand(key, Vorsk::DateTime(std::int32_t(random() % 7) - 3), entry));
        case 3:
            return random() % 4 == 0 ? CommandPtr(new RemoveSourceCommand(key, entry))
                                     : CommandPtr(new UpdateCommand(key, uri, true, 1, Vorsk::DateTime(1), entry));
        default: {
            const AddCommandPtr add(new AddCommand(key, uri, true, DocumentOf(uri), u"c", 0, entry));
            // One add in eight has no document, which exercises the rule that such adds outlive a
            // removal by date.
            if (random() % 8 == 0)
                add->SetDocument(Vorsk::SmartPtr<Document>());
            else
                add->GetDocument()->RetrievedDate(Vorsk::DateTime(std::int32_t(random() % 7) - 3));
            return add;
        }
        }
    }

    // Three draws in eight add a command, and each other operation has one. A draw that finds
    // nothing to work on does nothing, and Check still runs.
    void Step(std::mt19937& random)
    {
        switch (random() % 8) {
        case 0:
        case 1:
        case 2: {
            const CommandPtr command = RandomCommand(random);
            // The spool goes first because it assigns the ID that the model verifies.
            spool->AddCommand(command);
            model.Add(command);
            break;
        }
        case 3: { // a converting thread takes work
            if (model.attachmentQueue.empty() && model.conversionQueue.empty())
                break;
            const AddCommandPtr next = NextToConvert();
            // Attachment work and waiting adds take turns.
            if (!model.attachmentQueue.empty() && (model.conversionQueue.empty() || !model.conversionTurn)) {
                // This reference survives the Add below: adding an internal add can cancel only an
                // older internal add, which is never in the attachment queue.
                auto& front = model.attachmentQueue.front();
                ASSERT_EQ(next->GetType(), Command::INTERNAL_ADD);
                ASSERT_EQ(next->GetURI(), front.documents.front());
                front.documents.pop_front();
                model.Add(CommandPtr(next));
                // The last document ends the attachment work. The internal add drawn from it is
                // already pending, so Remove cannot find the map empty and restart the IDs.
                if (front.documents.empty()) {
                    const CommandPtr attachment = front.command;
                    model.Count(attachment->GetSourceKey(), -1, 0);
                    model.attachmentQueue.pop_front();
                    model.Remove(attachment);
                }
                // With both queues filled, attachment work and adds alternate. If no add waits,
                // the turn stays with the attachments.
                model.conversionTurn = !model.conversionQueue.empty();
            } else {
                const std::vector<CommandPtr> queue = ByID(model.conversionQueue);
                ASSERT_EQ(next.Get(), queue.front().Get());
                SpoolModel::Erase(model.conversionQueue, *next);
                model.conversionTurn = false;
            }
            // Each conversion gets its own channel, so a stop can be traced to one command.
            Vorsk::SmartPtr<FakeChannel> channel(new FakeChannel());
            channels.push_back(channel);
            spool->ConversionStarted(next, channel);
            model.converting[next.Get()] = channel.Get();
            inConversion.push_back(next);
            break;
        }
        case 4: { // a conversion ends, converted or failed
            if (inConversion.empty())
                break;
            const std::size_t at = random() % inConversion.size();
            const AddCommandPtr command = inConversion[at];
            // From here a cancellation no longer expects a stop, and the count that Cancel left in
            // place goes down, whether or not the command is still current.
            inConversion.erase(inConversion.begin() + at);
            model.converting.erase(command.Get());
            model.Count(command->GetSourceKey(), -1, 0);
            // A quarter of the conversions fail: the command is dropped without reaching the
            // indexing queue.
            if (random() % 4 == 0) {
                spool->ConversionEnded(command);
                spool->RemoveCommand(CommandPtr(command));
                model.Remove(CommandPtr(command));
                break;
            }
            std::vector<std::u16string> documents;
            // Zero to two attachments, named by position: "a" gives "a?0" and "a?1". A command
            // without a document gets none.
            const std::size_t count = command->GetDocument() ? random() % 3 : 0;
            for (std::size_t i = 0; i < count; ++i)
                documents.push_back(command->GetURI() + u"?" + std::u16string(1, char16_t(u'0' + i)));
            Vorsk::ByteStreamBuf attachments;
            StreamAttachments(attachments, documents);
            spool->CommandConverted(command, attachments);
            // A command cancelled during its conversion is dropped with its attachments, so
            // neither queue grows.
            const bool current = model.IsCurrent(*command);
            if (current) {
                model.indexingQueue.push_back(CommandPtr(command));
                model.Count(command->GetSourceKey(), 0, 1);
            }
            if (!documents.empty() && current) {
                const SpoolModel::Key key{command->GetSourceKey(), Command::ADD_ATTACHMENT, command->GetURI()};
                if (const auto old = model.pending.find(key); old != model.pending.end())
                    model.Cancel(CommandPtr(old->second));
                // The spool creates the attachment command itself, so the model adopts it from the
                // back of the queue, where new work joins. Its ID follows directly on the last one
                // given.
                const CommandPtr attachment = spool->GetContents().attachmentQueue.back();
                EXPECT_EQ(attachment->GetID(), model.nextID + 1);
                ++model.nextID;
                model.pending[key] = attachment;
                model.attachmentQueue.push_back({attachment, {documents.begin(), documents.end()}});
                model.Count(command->GetSourceKey(), 1, 0);
            }
            break;
        }
        // The lowest ID wins over the earliest arrival, so an add converted late can still go
        // before deletes queued earlier.
        case 5: { // the indexing thread applies the lowest ID
            if (model.indexingQueue.empty())
                break;
            const CommandPtr next = NextToIndex();
            const std::vector<CommandPtr> queue = ByID(model.indexingQueue);
            ASSERT_EQ(next.Get(), queue.front().Get());
            SpoolModel::Erase(model.indexingQueue, *next);
            model.Count(next->GetSourceKey(), 0, -1);
            spool->CommandIndexed(next);
            if (model.IsCurrent(*next)) {
                model.restricted.erase(next.Get());
                model.pending.erase(SpoolModel::KeyOf(*next));
            }
            if (model.pending.empty())
                model.nextID = 0;
            break;
        }
        case 6: { // a source stops or restarts
            const SourceKey& key = MODEL_SOURCES[random() % std::size(MODEL_SOURCES)];
            if (random() % 2 == 0) {
                // Only adds that arrive from now on do without a conversion place; those already
                // pending keep theirs, so restricted is not touched.
                spool->StopSource(key);
                model.stoppedSources.insert(key);
            } else {
                spool->SourceIsStopped(key);
                model.stoppedSources.erase(key);
            }
            break;
        }
        default: { // the dispatcher drops a source's pending work
            if (random() % 4 != 0)
                break;
            const SourceKey& key = MODEL_SOURCES[random() % std::size(MODEL_SOURCES)];
            spool->RemovePendingCommands(key);
            // Serves only as an argument to Affected, as the effect equals that of removing the
            // source. It is not added to either side, so no ID is used and nothing is queued for
            // indexing.
            const CommandPtr removeSource(new RemoveSourceCommand(key, LogEntryPtr()));
            std::vector<CommandPtr> cancelled;
            for (const auto& [k, target] : model.pending)
                if (model.Affected(*removeSource, *target))
                    cancelled.push_back(target);
            for (const CommandPtr& target : cancelled)
                model.Cancel(target);
            break;
        }
        }
    }

    SpoolModel model;
    // Includes commands cancelled since they were taken; they stay until their conversion ends.
    std::vector<AddCommandPtr> inConversion;
    // Owns the channels, which the model refers to by plain pointer.
    std::vector<Vorsk::SmartPtr<FakeChannel>> channels;
};

TEST_F(SpoolModelTest, RandomStreamsFollowTheRules)
{
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("KYTO_MODEL_ROUNDS", 30, 1000);
    for (std::uint64_t round = 0; round < rounds; ++round) {
        SCOPED_TRACE(round);
        // The seed depends on the round alone (1 for round 0, 7920 for round 1), so the round
        // number in a failure's trace is enough to repeat it.
        std::mt19937 random(static_cast<std::uint32_t>(round * 7919 + 1));
        // Internal add commands hold places of the spool they came from:
        // they go before it.
        model = SpoolModel();
        inConversion.clear();
        channels.clear();
        MakeSpool(MODEL_MAXIMUM);
        for (int step = 0; step < 300; ++step) {
            Step(random);
            Check();
            // After one difference the two sides have diverged and later steps would only report
            // its consequences.
            if (HasFailure())
                return;
        }
    }
}

} // namespace
} // namespace Tolvan
