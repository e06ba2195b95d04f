/*
 * Models random B-tree transactions and replays them on a real map, so the tree can be compared
 * with plain std::map oracles. MakeTransaction draws operations against its own copy of the
 * working state; Run plays them on the tree, while Progress::After and Finish play them on the
 * oracles. Finish has to be called for a transaction before the next one is drawn, because
 * erasures and updates take their keys from the working state it leaves behind. OutcomeOf tells
 * which state a tree stopped at a given crash point should show.
 */
#include "BTreeCrashWorkload.h"

#include <iterator>
#include <random>

namespace VorskBTree::Testing {

namespace {

std::string Text(std::mt19937_64& random, std::uint32_t length)
{
    std::string text(length, '\0');
    for (char& byte : text)
        byte = static_cast<char>('a' + random() % 16);
    return text;
}

std::uint32_t Between(std::mt19937_64& random, std::uint32_t low, std::uint32_t high)
{
    // Both ends are included: (2, 40) draws modulo 39, giving 2 to 40. The engine's sequence is
    // fixed by the standard while uniform_int_distribution's results are not, so plain modulo
    // gives the same draws with every library.
    return low + static_cast<std::uint32_t>(random() % (high - low + 1));
}

std::string Key(std::mt19937_64& random)
{
    const std::uint32_t roll = random() % 100;
    // Short keys, some long ones that fill internal pages quickly.
    return Text(random, roll < 70 ? Between(random, 2, 40) : roll < 95 ? Between(random, 100, 800)
                                                                       : Between(random, 2000, 4000));
}

std::string Value(std::mt19937_64& random)
{
    // 60% of the values have 0 to 300 bytes, 35% 300 to 3000 and 5% 3000 to 8000, so empty values
    // occur too.
    const std::uint32_t roll = random() % 100;
    return Text(random, roll < 60 ? Between(random, 0, 300) : roll < 95 ? Between(random, 300, 3000)
                                                                        : Between(random, 3000, 8000));
}

// The state must not be empty, as its size is the divisor. The reference points into the map, so
// callers copy the key before erasing it.
const std::string& AnyKey(std::mt19937_64& random, const Oracle& state)
{
    auto at = state.begin();
    std::advance(at, static_cast<std::ptrdiff_t>(random() % state.size()));
    return at->first;
}

} // namespace

Transaction MakeTransaction(std::uint64_t seed, std::uint32_t index, const Oracle& working,
                            std::uint32_t maxOperations, std::uint32_t records)
{
    // Each index seeds its own engine, so one transaction can be rebuilt without drawing the
    // earlier ones, given the working state.
    std::mt19937_64 random(seed * 1000003 + index);
    Transaction transaction;
    Oracle state = working;
    const std::uint32_t count = Between(random, 1, maxOperations);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t roll = random() % 100;
        // With records = 100, inserts get 80% below 50 entries, 50% from 50 to 99, and 25% from
        // 100 up. Erasures get half of the rest, so at 25 they take rolls 25 to 61 and outnumber
        // inserts, which shrinks the tree again.
        const std::uint32_t inserts = state.size() < records / 2 ? 80 : state.size() < records ? 50 : 25;
        Operation operation;
        if (state.empty() || roll < inserts) {
            operation = {Operation::INSERT, Key(random), Value(random)};
            state.emplace(operation.key, operation.value);
        } else if (roll < inserts + (100 - inserts) / 2) {
            operation = {Operation::ERASE, AnyKey(random, state), {}};
            state.erase(operation.key);
        } else {
            operation = {Operation::UPDATE, AnyKey(random, state), Value(random)};
            state[operation.key] = operation.value;
        }
        transaction.operations.push_back(std::move(operation));
    }
    const std::uint32_t ending = random() % 100;
    transaction.ending = ending < 55   ? Ending::COMMIT
                         : ending < 65 ? Ending::DOUBLE_PREPARE
                         : ending < 75 ? Ending::PREPARE_ROLLBACK
                         : ending < 85 ? Ending::ROLLBACK
                                       : Ending::COMMIT_ONLY;
    return transaction;
}

void Progress::Start(const Oracle& contents)
{
    committed = contents;
    working = contents;
}

Oracle Progress::After(const Transaction& transaction) const
{
    // Starts from working, not committed, so changes left pending by an earlier COMMIT_ONLY are
    // included.
    Oracle state = working;
    for (const Operation& operation : transaction.operations) {
        switch (operation.kind) {
        case Operation::INSERT: state.emplace(operation.key, operation.value); break;
        case Operation::ERASE: state.erase(operation.key); break;
        case Operation::UPDATE: state[operation.key] = operation.value; break;
        }
    }
    return state;
}

void Progress::Finish(const Transaction& transaction)
{
    working = After(transaction);
    // After COMMIT_ONLY, working stays ahead of committed. A later COMMIT then makes those pending
    // changes durable as well, and a later ROLLBACK drops them together with its own.
    switch (transaction.ending) {
    case Ending::COMMIT:
    case Ending::DOUBLE_PREPARE: committed = working; break;
    case Ending::PREPARE_ROLLBACK:
    case Ending::ROLLBACK: working = committed; break;
    case Ending::COMMIT_ONLY: break;
    }
}

void Run(const Transaction& transaction, CrashMap& map)
{
    // Flipped before it is tested, so the first erasure of each transaction goes through Find and
    // the second by key.
    bool byPosition = false;
    for (const Operation& operation : transaction.operations) {
        switch (operation.kind) {
        case Operation::INSERT: map.Insert({operation.key, operation.value}); break;
        case Operation::ERASE:
            // By key and through a position, in turns.
            if ((byPosition = !byPosition))
                map.Erase(map.Find(operation.key));
            else
                map.Erase(operation.key);
            break;
        case Operation::UPDATE: map.Update(map.Find(operation.key), {operation.key, operation.value}); break;
        }
    }
    switch (transaction.ending) {
    case Ending::COMMIT:
        map.PreCommit();
        map.Commit();
        break;
    case Ending::DOUBLE_PREPARE:
        map.PreCommit();
        map.PreCommit();
        map.Commit();
        break;
    case Ending::PREPARE_ROLLBACK:
        map.PreCommit();
        map.Rollback();
        break;
    case Ending::ROLLBACK: map.Rollback(); break;
    case Ending::COMMIT_ONLY: map.Commit(); break;
    }
}

Oracle OracleOf(const CrashMap& map)
{
    Oracle contents;
    for (const auto& [key, value] : map)
        contents.emplace(key, value);
    return contents;
}

const char* Name(CrashPoint point)
{
    // The order must match the enum, since the point's number is the index. The assertion below
    // catches a missing name but not two swapped ones.
    static const char* const NAMES[] = {
        "PRE_COMMIT_CLEARED", "PRE_COMMIT_1", "PRE_COMMIT_2", "PRE_COMMIT_3", "PRE_COMMIT_4", "PRE_COMMIT_5",
        "PRE_COMMIT_6", "PRE_COMMIT_7", "PRE_COMMIT_8", "PRE_COMMIT_9", "PRE_COMMIT_10", "PRE_COMMIT_11",
        "COMMIT_1", "COMMIT_2", "COMMIT_3", "COMMIT_4", "COMMIT_5", "APPLY_ENTRY", "APPLY_INDEX_WRITTEN",
        "APPLY_HEADER", "RECOVERY_APPLIED", "RECOVERY_1", "RECOVERY_2", "RECOVERY_3", "ROLLBACK_1",
        "ROLLBACK_2", "INDEX_BLOCK_OFFSET", "INDEX_BLOCK_COUNT", "FILE_GROWN"};
    static_assert(std::size(NAMES) == static_cast<std::size_t>(CrashPoint::COUNT));
    return NAMES[static_cast<std::size_t>(point)];
}

Outcome OutcomeOf(CrashPoint point)
{
    switch (point) {
    case CrashPoint::PRE_COMMIT_11: return Outcome::PREPARED;
    case CrashPoint::COMMIT_1:
    case CrashPoint::COMMIT_2:
    case CrashPoint::COMMIT_3:
    case CrashPoint::COMMIT_4:
    case CrashPoint::COMMIT_5:
    case CrashPoint::APPLY_ENTRY:
    case CrashPoint::APPLY_INDEX_WRITTEN:
    case CrashPoint::APPLY_HEADER: return Outcome::NEW;
    case CrashPoint::RECOVERY_APPLIED:
    case CrashPoint::RECOVERY_1:
    case CrashPoint::RECOVERY_2:
    case CrashPoint::RECOVERY_3: return Outcome::REOPENED;
    // A newly added point lands here and counts as OLD until it gets a case of its own.
    default: return Outcome::OLD;
    }
}

} // namespace VorskBTree::Testing
