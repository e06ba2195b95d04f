// Process deaths during the store's on-disk steps: a child process runs
// random transactions (new copies, rewrites, deletions, undone writes;
// commits, discards, pre-commits then discards) through the record tree,
// data file, free list and transaction log, and is killed with SIGKILL at
// every numbered step of pre-commit, apply and discard, and at random
// moments. The parent keeps an in-memory model of the same transactions,
// reopens the files, recovers (apply when a ".trd" exists, otherwise
// discard) and checks that the data file, the free list and the record
// tree are exactly the model's last committed state - or, when the
// transaction was pre-committed, the state it commits to. The next child
// goes on from there.
//
// Seeded (KYTO_DOCUMENTS_SEED, printed on failure) and short for
// continuous integration; KYTO_SOAK=1 runs ten times as many rounds, or
// n times as many with KYTO_DOCUMENTS_SOAK=<n>, each with its own seed.

#include "DocumentStoreHarness.h"

#include "KillChild.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskPath.h>

#include <random>

namespace DocumentsManagerNS {
namespace {

using Testing::StoreHarness;
using Vorsk::Testing::ReadFile;
using Vorsk::Testing::ScratchDirectory;
using FreeBlocks = VorskFile::EmptyListT<std::uint64_t>;

// ---- The model ---------------------------------------------------------------------

struct ModelCopy {
    std::uint64_t offset = 0;
    // Marker plus data: 100 data bytes give a length of 104. `data` is kept without the marker.
    std::uint32_t length = 0;
    std::uint32_t blockSize = 0;
    std::string data;
};

// What the files should show after a commit, down to the bytes of the data file. It is copied by
// value, so old and new states can stand side by side.
struct ModelState {
    std::map<std::string, ModelCopy> copies;
    FreeBlocks free{~std::uint64_t(0), 0};
    std::uint64_t append = 0;
    std::string dataFile;
    // Number for the next new name. After raises it for each PUT; a discarded transaction's state
    // is not kept, so its names are used again.
    std::uint32_t names = 0;
};

// PREPARE_DISCARD drops a transaction that already has a ".trd", so a kill between the two steps
// must still end in the state it commits to.
enum class Ending { COMMIT, DISCARD, PREPARE_DISCARD };

// `uri` stays empty for UNDONE and `data` for REMOVE. An UNDONE write is taken back at once and
// must leave no trace in the final state.
struct Operation {
    enum Kind { PUT, REPLACE, REMOVE, UNDONE } kind;
    std::string uri;
    std::string data;
};

struct Transaction {
    std::vector<Operation> operations;
    Ending ending;
};

// On average one payload in ten is empty, seven have 0 to 1999 bytes and two have 2000 to 7999.
// The bytes cycle through seven values from a random letter, "cdefghi" for c, so a shifted block
// tends to show up.
std::string Payload(std::mt19937_64& random)
{
    const std::uint32_t kind = random() % 10;
    const std::uint32_t size = kind == 0 ? 0 : kind < 8 ? random() % 2000 : 2000 + random() % 6000;
    std::string data(size, '\0');
    const char base = static_cast<char>('a' + random() % 26);
    for (std::uint32_t i = 0; i < size; ++i)
        data[i] = static_cast<char>(base + i % 7);
    return data;
}

// The transaction `index` from `state`: deterministic for the seed.
Transaction MakeTransaction(std::uint64_t seed, std::uint32_t index, const ModelState& state)
{
    // With a generator seeded per index, parent and child build the same transaction separately
    // from the same state, and only the index has to pass between them.
    std::mt19937_64 random(seed * 1000003 + index);
    Transaction transaction;
    // Kept up to date as operations are drawn: a later one can pick a copy put in this same
    // transaction, but not one already removed.
    std::vector<std::string> live;
    for (const auto& [uri, copy] : state.copies)
        live.push_back(uri);
    std::uint32_t names = state.names;
    const std::uint32_t count = 1 + random() % 25;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t pick = random() % 10;
        Operation operation;
        // Below 20 live copies, picks 0 to 5 put and 6 replaces; from 20 on, 0 to 3 put and 4 to 6
        // replace. Picks 7 and 8 remove, 9 is an undone write. Putting when nothing is live also
        // keeps `% live.size()` from dividing by zero.
        if (live.empty() || pick < 4 || (live.size() < 20 && pick < 6)) {
            operation = {Operation::PUT, "d" + std::to_string(names++), Payload(random)};
            live.push_back(operation.uri);
        } else if (pick < 7) {
            // Braces evaluate left to right, so the copy is drawn before its payload whatever the
            // compiler.
            operation = {Operation::REPLACE, live[random() % live.size()], Payload(random)};
        } else if (pick < 9) {
            const std::size_t at = random() % live.size();
            operation = {Operation::REMOVE, live[at], {}};
            live.erase(live.begin() + static_cast<std::ptrdiff_t>(at));
        } else {
            operation = {Operation::UNDONE, {}, Payload(random)};
        }
        transaction.operations.push_back(std::move(operation));
    }
    const std::uint32_t ending = random() % 4;
    transaction.ending = ending < 2 ? Ending::COMMIT : ending == 2 ? Ending::DISCARD : Ending::PREPARE_DISCARD;
    return transaction;
}

// The state the transaction commits to.
ModelState After(const ModelState& start, const Transaction& transaction)
{
    ModelState state = start;
    // Holds writes whose copy is later replaced or removed too: the log replays them, so their
    // bytes belong in the expected data file.
    std::vector<std::pair<std::uint64_t, std::string>> entries;
    // Must choose the same place as the store, since offsets are compared exactly. A free block
    // reports its size through `size`. Otherwise the block goes at the end: with append at 500, a
    // length of 104 takes offset 500 and moves append to 604.
    const auto take = [&state](std::uint32_t length, ModelCopy& copy) {
        std::uint64_t size = length;
        if (state.free.Allocate(size, copy.offset, std::uint64_t(length) + BLOCK_SLACK)) {
            copy.blockSize = static_cast<std::uint32_t>(size);
        } else {
            copy.offset = state.append;
            copy.blockSize = length;
            state.append += length;
        }
    };
    for (const Operation& operation : transaction.operations) {
        const auto length = static_cast<std::uint32_t>(operation.data.size() + MARKER_SIZE);
        switch (operation.kind) {
        case Operation::PUT: {
            ModelCopy copy;
            copy.length = length;
            copy.data = operation.data;
            take(length, copy);
            entries.emplace_back(copy.offset, copy.data);
            state.copies[operation.uri] = copy;
            ++state.names;
            break;
        }
        case Operation::REPLACE: {
            ModelCopy& copy = state.copies[operation.uri];
            // The copy keeps its block while it fits and leaves less than BLOCK_SLACK unused.
            // Otherwise the old block is freed before a new one is taken, so the data may land in
            // the same place again; the reverse order could predict other offsets.
            if (!(copy.blockSize >= length && copy.blockSize - length < BLOCK_SLACK)) {
                state.free.Free(copy.blockSize, copy.offset);
                take(length, copy);
            }
            copy.length = length;
            copy.data = operation.data;
            entries.emplace_back(copy.offset, copy.data);
            break;
        }
        case Operation::REMOVE: {
            const ModelCopy& copy = state.copies[operation.uri];
            // Has to precede the erase, which ends the life of the referenced copy.
            state.free.Free(copy.blockSize, copy.offset);
            state.copies.erase(operation.uri);
            break;
        }
        case Operation::UNDONE:
            break;
        }
    }
    // Only marker and data are overwritten. What an earlier, longer copy left in a reused block
    // stays, and Holds compares those bytes as well.
    for (const auto& [offset, data] : entries) {
        if (state.dataFile.size() < offset + MARKER_SIZE + data.size())
            state.dataFile.resize(offset + MARKER_SIZE + data.size(), '\0');
        state.dataFile.replace(offset, MARKER_SIZE, std::string("\x0D\xF0\x00\x00", 4));
        state.dataFile.replace(offset + MARKER_SIZE, data.size(), data);
    }
    state.dataFile.resize(state.append, '\0');
    return state;
}

// The transaction run on the files, ending as it says.
void RunOnFiles(const Transaction& transaction, StoreHarness& store)
{
    for (const Operation& operation : transaction.operations) {
        // Widening char by char is enough because the names are "d" and digits.
        const std::u16string uri(operation.uri.begin(), operation.uri.end());
        switch (operation.kind) {
        case Operation::PUT:
            store.Put(uri, operation.data);
            break;
        case Operation::REPLACE:
            store.Replace(uri, operation.data);
            break;
        case Operation::REMOVE:
            store.Remove(uri);
            break;
        case Operation::UNDONE:
            store.PutUndone(operation.data);
            break;
        }
    }
    switch (transaction.ending) {
    case Ending::COMMIT:
        store.Commit();
        break;
    case Ending::DISCARD:
        store.Discard();
        break;
    case Ending::PREPARE_DISCARD:
        store.PreCommit();
        store.Discard();
        break;
    }
}

// Whether the recovered files hold `state`; `why` says what differs.
bool Holds(StoreHarness& store, const ModelState& state, std::string& why)
{
    const std::string data = ReadFile(store.config.FileName(".dat"));
    if (data != state.dataFile) {
        std::size_t at = 0;
        // Stops at the first differing byte or at the shorter length: 500 bytes against 604 with
        // the same start gives 500.
        while (at < data.size() && at < state.dataFile.size() && data[at] == state.dataFile[at])
            ++at;
        why = "the data file differs at " + std::to_string(at) + " (" + std::to_string(data.size()) + " bytes, " +
              std::to_string(state.dataFile.size()) + " expected)";
        return false;
    }
    if (store.files->Free().ByOffset() != state.free.ByOffset()) {
        why = "the free list differs";
        return false;
    }
    if (store.files->GetAppendPosition() != state.append) {
        why = "the append position differs";
        return false;
    }
    const auto records = store.Records();
    if (records.size() != state.copies.size()) {
        why = "the record count differs";
        return false;
    }
    // The counts are equal, so finding each expected name also rules out extra records.
    for (const auto& [uri, copy] : state.copies) {
        const auto found = records.find(uri);
        if (found == records.end() || found->second.Offset != copy.offset || found->second.Length != copy.length ||
            found->second.BlockSize != copy.blockSize) {
            why = "the record of " + uri + " differs";
            return false;
        }
    }
    return true;
}

// ---- Children ----------------------------------------------------------------------------

using Testing::ChildMessage;
using Testing::CrashPoint;

constexpr std::uint32_t TRANSACTIONS_PER_CHILD = 6;

// Takes one store folder and its model through a series of children. Each Round lets a child work
// on the files the last one left, recovers them, and sets m_State to the state they turned out to
// hold.
class StoreKillRun {
public:
    StoreKillRun(const std::string& folder, std::uint64_t seed) : m_Folder(folder), m_Seed(seed) {}

    void Round(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay, const std::string& label)
    {
        SCOPED_TRACE(label);
        const Testing::ChildOutcome outcome = Testing::RunChild(point, occurrence, delay, [this](int descriptor) {
            // The child's copy is lost with its process; the parent works out from the messages
            // how far it came.
            ModelState state = m_State;
            StoreHarness store(m_Folder);
            store.Recover();
            for (std::uint32_t index = m_Next; index < m_Next + TRANSACTIONS_PER_CHILD; ++index) {
                Testing::Tell(descriptor, Testing::CHILD_BEGIN, index);
                const Transaction transaction = MakeTransaction(m_Seed, index, state);
                RunOnFiles(transaction, store);
                if (transaction.ending == Ending::COMMIT)
                    state = After(state, transaction);
                Testing::Tell(descriptor, Testing::CHILD_END, index);
            }
        });
        ASSERT_FALSE(outcome.failed);
        const bool killed = outcome.killed;
        const std::vector<ChildMessage>& messages = outcome.messages;
        m_Kills += killed ? 1 : 0;

        // What the child finished; the transaction it was in commits to
        // `next` (a ".trd" is applied even when it was to be discarded).
        const auto [old, next] = Vorsk::Testing::Outcomes(
            messages, m_State, m_Next,
            [this](std::uint32_t index, const ModelState& state) { return MakeTransaction(m_Seed, index, state); },
            [](const ModelState& state, const Transaction& transaction) {
                return transaction.ending == Ending::COMMIT ? After(state, transaction) : state;
            },
            [](const ModelState& state, const Transaction& transaction) {
                // A plain DISCARD makes no ".trd", but a PREPARE_DISCARD can be killed while one
                // exists, and Recover then applies it.
                return transaction.ending == Ending::DISCARD ? state : After(state, transaction);
            });

        StoreHarness store(m_Folder);
        // Has to be asked before Recover, because Apply deletes the ".trd".
        const bool prepared = VorskFile::PathT<char>(store.log->GetPreparedName()).IsFile();
        store.Recover();
        EXPECT_NO_THROW(store.files->Tree().ValidateTree());
        std::string whyOld;
        std::string whyNew;
        // With a ".trd" found, only the new state is right. Without one, the kill may have come
        // before the rename or after Apply deleted the file, so either state can be.
        const bool isOld = !prepared && Holds(store, old, whyOld);
        const bool isNew = Holds(store, next, whyNew);
        if (std::getenv("KYTO_DOCUMENTS_VERBOSE") != nullptr)
            std::printf("%s: %s, %zu messages, old append %llu, new append %llu, file append %llu\n",
                        label.c_str(), killed ? "killed" : "finished", messages.size(),
                        (unsigned long long)old.append, (unsigned long long)next.append,
                        (unsigned long long)store.files->GetAppendPosition());
        EXPECT_TRUE(isOld || isNew) << (prepared ? "prepared: " : "") << "old: " << whyOld << "; new: " << whyNew;
        // Reads each copy back through the store as well, and stops at the first difference to
        // keep the report short.
        for (const auto& [uri, copy] : (isNew ? next : old).copies) {
            if (store.Get(std::u16string(uri.begin(), uri.end())) != copy.data) {
                ADD_FAILURE() << "the data of " << uri << " differs";
                break;
            }
        }
        m_State = isNew ? next : old;
    }

    std::uint32_t Kills() const { return m_Kills; }

private:
    std::string m_Folder;
    std::uint64_t m_Seed;
    ModelState m_State;
    std::uint32_t m_Next = 0;
    std::uint32_t m_Kills = 0;
};

TEST(DocumentStoreCrash, KilledAtEveryStepTheFilesRecoverTheLastCommit)
{
    const std::uint64_t seed = Testing::KillSeed(20240811);
    for (std::uint32_t soak = 0; soak < Testing::KillRounds(); ++soak) {
        // The trace names the seed of this round, so a failing soak round can be repeated as a
        // first round.
        const std::uint64_t roundSeed = seed + soak;
        SCOPED_TRACE("KYTO_DOCUMENTS_SEED=" + std::to_string(roundSeed));
        ScratchDirectory folder;
        StoreKillRun run(folder.Path(), roundSeed);
        std::mt19937_64 random(roundSeed);
        // Ends before SWAP_MARKED because the transactions here do not swap compaction copies.
        for (std::uint32_t point = 0; point < static_cast<std::uint32_t>(CrashPoint::SWAP_MARKED); ++point) {
            const std::uint32_t occurrence = 1 + random() % 2;
            run.Round(static_cast<CrashPoint>(point), occurrence, 0,
                      "point " + std::to_string(point) + " #" + std::to_string(occurrence));
            // A failed ASSERT returns from Round alone; without this check the loop would go on
            // with a model that may no longer fit the files.
            if (HasFatalFailure())
                return;
        }
        for (std::uint32_t i = 0; i < 8; ++i) {
            // 500 to 40499 microseconds, so that kills can also fall between the numbered steps.
            const auto delay = static_cast<std::uint32_t>(500 + random() % 40000);
            run.Round(CrashPoint::COUNT, 0, delay, "after " + std::to_string(delay) + " us");
            if (HasFatalFailure())
                return;
        }
        // Children that finish unkilled do not count, so a run that hardly reached its steps fails
        // instead of passing without proving much.
        EXPECT_GE(run.Kills(), 12u);
    }
}

} // namespace
} // namespace DocumentsManagerNS

namespace DocumentsManagerNS {
namespace {

// Checks the model itself against a store that is not killed, since a mistake in After would look
// like a recovery fault in the other test. Comparing after each transaction shows the first one
// where they part; the two discarding endings must leave the files matching the unchanged `state`.
TEST(DocumentStoreCrash, TheModelFollowsTheFilesWithoutCrashes)
{
    ScratchDirectory folder;
    StoreHarness store(folder.Path());
    ModelState state;
    for (std::uint32_t index = 0; index < 12; ++index) {
        const Transaction transaction = MakeTransaction(Testing::KillSeed(20240811), index, state);
        RunOnFiles(transaction, store);
        if (transaction.ending == Ending::COMMIT)
            state = After(state, transaction);
        std::string why;
        EXPECT_TRUE(Holds(store, state, why)) << "transaction " << index << ": " << why;
    }
}

} // namespace
} // namespace DocumentsManagerNS
