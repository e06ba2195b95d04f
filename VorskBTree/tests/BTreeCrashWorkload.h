#pragma once
// The workload of the crash tests: random transactions of insertions,
// erasures and updates on a typed map, each ended by a commit, a rollback
// or one of their variants, with an in-memory oracle of the committed and
// the working state.
//
// A transaction is a pure function of (seed, index, working state), so a
// process that runs it and another that only models it agree on every
// byte. Each run starts from the tree's contents as the tree reads them.

#include <VorskBTree/VorskBTreeMap.h>

#include "src/VorskBTreeCrashPoints.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VorskBTree::Testing {

using CrashMap = BTreeMap<std::string, std::string>;
using Oracle = std::map<std::string, std::string>;

enum class Ending : std::uint8_t {
    COMMIT,           // PreCommit, Commit
    DOUBLE_PREPARE,   // PreCommit, PreCommit, Commit
    PREPARE_ROLLBACK, // PreCommit, Rollback
    ROLLBACK,         // Rollback
    COMMIT_ONLY,      // Commit without PreCommit: the changes stay pending
};

struct Operation {
    enum Kind : std::uint8_t { INSERT, ERASE, UPDATE } kind;
    std::string key;
    std::string value;
};

struct Transaction {
    std::vector<Operation> operations;
    Ending ending;
};

// Up to `maxOperations` operations against `working`; the tree is kept
// near `records` records.
Transaction MakeTransaction(std::uint64_t seed, std::uint32_t index, const Oracle& working,
                            std::uint32_t maxOperations, std::uint32_t records);

// The committed and working states of a run.
struct Progress {
    Oracle committed;
    Oracle working;

    void Start(const Oracle& contents);
    // The working state once the transaction's operations are done.
    Oracle After(const Transaction& transaction) const;
    // The states once the transaction ended.
    void Finish(const Transaction& transaction);
};

// Runs the operations and the ending on the tree.
void Run(const Transaction& transaction, CrashMap& map);

Oracle OracleOf(const CrashMap& map);

const char* Name(CrashPoint point);

// What a tree stopped at `point` reads once reopened.
enum class Outcome : std::uint8_t {
    OLD,      // the last commit before the transaction
    NEW,      // the transaction's commit
    PREPARED, // the last commit, with the transaction's prepared and waiting
    REOPENED, // (recovery points) what the interrupted recovery was finishing
};
Outcome OutcomeOf(CrashPoint point);

} // namespace VorskBTree::Testing
