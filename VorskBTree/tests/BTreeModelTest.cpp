// Random insertions, erasures and updates against an in-memory model, for
// every shape of record, with and without sibling sharing: the tree must validate after every batch, hold
// exactly the model's records, and answer bounds as the model does. Keys
// and values are large enough for trees of three and four levels, so that
// splits, borrowings, merges and root collapses all happen.

#include <VorskBTree/VorskBTreeExceptions.h>

#include "BTreeTestSupport.h"
#include "VorskSoak.h"
#include "VorskTestSupport.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <random>
#include <set>

namespace VorskBTree {
namespace {

using Testing::MakeRecord;
using Testing::ScratchDirectory;
using Access = BTreeTestAccess;
using Model = std::multiset<std::pair<std::string, std::string>>;

struct Shape {
    const char* name;
    bool duplicates;
    bool fixedKey;
    bool hasValue;
    bool fixedValue;
    std::uint32_t minHeight; // levels the test must reach
    bool sharing = false;    // full leaves share with a sibling first
};

// Test output names the shape rather than dumping its bytes.
void PrintTo(const Shape& shape, std::ostream* out)
{
    *out << shape.name;
}

class RandomRecords {
public:
    RandomRecords(std::uint32_t seed, const Shape& shape, std::uint32_t maxRecord)
        : m_Random(seed), m_Shape(shape), m_MaxRecord(maxRecord)
    {
    }

    std::string Key()
    {
        if (m_Shape.fixedKey) {
            // With duplicates, few distinct keys: long runs of equal keys.
            if (m_Shape.duplicates)
                return std::string(FIXED_KEY - 6, 'k') + Bytes(6, 3);
            return Bytes(FIXED_KEY, 24);
        }
        // Mostly short keys over a small alphabet (prefixes and equal keys
        // are common), some long ones that fill internal pages fast.
        const std::uint32_t roll = Uniform(100);
        const std::uint32_t shortKeys = m_Shape.hasValue ? 50 : 30;
        const std::uint32_t length = roll < shortKeys ? 1 + Uniform(12)
                                     : roll < shortKeys + 30 ? 100 + Uniform(900)
                                                             : 2000 + Uniform(4000);
        return Bytes(length, 4);
    }
    std::string Value(std::size_t keySize)
    {
        if (!m_Shape.hasValue)
            return {};
        if (m_Shape.fixedValue)
            return Bytes(FIXED_VALUE, 256);
        const std::uint32_t room = m_MaxRecord - static_cast<std::uint32_t>(keySize);
        const std::uint32_t roll = Uniform(100);
        const std::uint32_t length = roll < 60 ? Uniform(200) : roll < 95 ? Uniform(3000) : Uniform(room + 1);
        return Bytes(std::min(length, room), 256);
    }
    std::uint32_t Uniform(std::uint32_t bound) { return std::uniform_int_distribution<std::uint32_t>(0, bound - 1)(m_Random); }

    static constexpr std::uint32_t FIXED_KEY = 16;
    static constexpr std::uint32_t FIXED_VALUE = 700;

private:
    std::string Bytes(std::uint32_t length, std::uint32_t alphabet)
    {
        std::string bytes(length, '\0');
        for (char& byte : bytes)
            byte = static_cast<char>('a' + Uniform(alphabet));
        return bytes;
    }

    std::mt19937 m_Random;
    Shape m_Shape;
    std::uint32_t m_MaxRecord;
};

ByteTree::Options OptionsOf(const Shape& shape)
{
    ByteTree::Options options;
    options.allowDuplicates = shape.duplicates;
    options.fixedKeySize = shape.fixedKey;
    options.hasValue = shape.hasValue;
    options.fixedValueSize = shape.hasValue ? shape.fixedValue : true;
    options.fixedKeyLength = shape.fixedKey ? RandomRecords::FIXED_KEY : 0;
    options.fixedValueLength = shape.fixedValue ? RandomRecords::FIXED_VALUE : 0;
    options.cacheSize = 4 * 65536; // a small cache: views come and go
    return options;
}

Model Contents(const ByteTree& tree)
{
    const auto records = tree.Records();
    return Model(records.begin(), records.end());
}

// The model's answer to "how many records have this key".
std::size_t CountKey(const Model& model, const std::string& key)
{
    const auto first = model.lower_bound({key, std::string()});
    std::size_t count = 0;
    for (auto at = first; at != model.end() && at->first == key; ++at)
        ++count;
    return count;
}

void CheckBounds(ByteTree& tree, const Model& model, const std::string& key)
{
    const Record probe = MakeRecord(key);
    const BTreeIterator lower = tree.LowerBound(probe);
    const BTreeIterator upper = tree.UpperBound(probe);
    // Lower bound: the first record not before the key.
    const auto modelLower = model.lower_bound({key, std::string()});
    if (modelLower == model.end()) {
        EXPECT_TRUE(lower.IsEnd()) << key.size();
    } else {
        ASSERT_EQ(tree.KeyAt(lower), modelLower->first);
    }
    if (lower != tree.Begin()) {
        BTreeIterator before = lower;
        --before;
        EXPECT_LT(tree.KeyAt(before), key);
    }
    // As many records between the bounds as the model holds of the key.
    EXPECT_EQ(upper - lower, CountKey(model, key));
    if (!upper.IsEnd()) {
        EXPECT_GT(tree.KeyAt(upper), key);
    }
    const BTreeIterator found = tree.Find(probe);
    if (CountKey(model, key) == 0) {
        EXPECT_TRUE(found.IsEnd());
    } else {
        EXPECT_EQ(found, lower);
    }
}

class ModelTest : public ::testing::TestWithParam<Shape> {};

// VORSK_BTREE_SEED, KYTO_SOAK=1 and VORSK_BTREE_SOAK=<n> as in the crash
// tests: the rounds take seeds from the given one on.
std::uint32_t FirstSeed()
{
    const char* text = std::getenv("VORSK_BTREE_SEED");
    return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 0)) : 20240601;
}

std::uint32_t Rounds()
{
    const std::uint64_t rounds = Vorsk::Testing::SoakNumber("VORSK_BTREE_SOAK", 1, 10);
    return rounds > 0 ? static_cast<std::uint32_t>(rounds) : 1;
}

void RunModel(const Shape& shape, std::uint32_t seed);

TEST_P(ModelTest, RandomChangesKeepTheTreeSoundAndEqualToTheModel)
{
    for (std::uint32_t round = 0; round < Rounds() && !HasFailure(); ++round)
        RunModel(GetParam(), FirstSeed() + round);
}

void RunModel(const Shape& shape, std::uint32_t seed)
{
    SCOPED_TRACE("seed " + std::to_string(seed) + " (VORSK_BTREE_SEED)");
    ScratchDirectory scratch;
    ByteTree tree(scratch.File("model.btr"), OptionsOf(shape));
    tree.SetSiblingSharing(shape.sharing);
    RandomRecords random(seed, shape, tree.GetMaxRecordSize());
    Model model;
    std::vector<std::string> keys; // keys inserted, for erasures and probes

    std::uint32_t maxHeight = 1;
    for (std::uint32_t round = 0; round < 12; ++round) {
        // Growing rounds, then shrinking ones down to nothing.
        const bool growing = round < 7;
        for (std::uint32_t step = 0; step < 600; ++step) {
            const std::uint32_t roll = random.Uniform(100);
            const std::uint32_t inserts = growing ? 70 : 15;
            if (roll < inserts || keys.empty()) {
                const std::string key = random.Key();
                const std::string value = random.Value(key.size());
                const auto [position, inserted] = tree.Put(key, value);
                const bool exists = CountKey(model, key) != 0;
                ASSERT_EQ(inserted, shape.duplicates || !exists);
                ASSERT_EQ(tree.KeyAt(position), key);
                if (inserted) {
                    ASSERT_EQ(tree.ValueAt(position), value);
                    model.emplace(key, value);
                    keys.push_back(key);
                }
            } else if (roll < 85) {
                // Erase one record of a key, by position.
                const std::size_t index = random.Uniform(static_cast<std::uint32_t>(keys.size()));
                const std::string key = keys[index];
                keys[index] = keys.back();
                keys.pop_back();
                BTreeIterator position = tree.Find(MakeRecord(key));
                ASSERT_FALSE(position.IsEnd());
                const std::string value = tree.ValueAt(position);
                BTreeIterator following = position;
                ++following;
                const std::string followingKey = following.IsEnd() ? std::string() : tree.KeyAt(following);
                bool known = false;
                BTreeIterator next;
                ASSERT_TRUE(tree.Erase(position, known, next));
                model.erase(model.find({key, value}));
                if (known) {
                    // The record that followed the erased one.
                    ASSERT_EQ(next.IsEnd(), following.IsEnd());
                    if (!next.IsEnd()) {
                        ASSERT_EQ(tree.KeyAt(next), followingKey);
                    }
                }
            } else {
                // Update one record with a new value of another size.
                const std::string key = keys[random.Uniform(static_cast<std::uint32_t>(keys.size()))];
                const BTreeIterator position = tree.Find(MakeRecord(key));
                ASSERT_FALSE(position.IsEnd());
                const std::string old = tree.ValueAt(position);
                const std::string value = random.Value(key.size());
                const BTreeIterator updated = tree.Update(position, MakeRecord(key, value));
                ASSERT_EQ(tree.KeyAt(updated), key);
                ASSERT_EQ(tree.ValueAt(updated), value);
                model.erase(model.find({key, old}));
                model.emplace(key, value);
            }
            ASSERT_EQ(tree.Size(), model.size());
        }
        maxHeight = std::max(maxHeight, Access::Height(tree));
        ASSERT_NO_THROW(tree.ValidateTree()) << "round " << round;
        ASSERT_EQ(Contents(tree), model) << "round " << round;
        for (std::uint32_t probe = 0; probe < 40; ++probe) {
            const std::string key = probe % 2 == 0 && !keys.empty()
                                        ? keys[random.Uniform(static_cast<std::uint32_t>(keys.size()))]
                                        : random.Key();
            CheckBounds(tree, model, key);
        }
        // Half of the rounds are committed, the others rolled back.
        if (round % 3 == 2) {
            tree.Rollback();
            const auto committed = Contents(tree);
            model = committed;
            keys.clear();
            for (const auto& record : committed)
                keys.push_back(record.first);
        } else {
            tree.PreCommit();
            tree.Commit();
        }
        ASSERT_NO_THROW(tree.ValidateTree()) << "round " << round;
    }
    // Emptied to the last record: back to one leaf, page 0.
    while (tree.Size() != 0) {
        bool known;
        BTreeIterator next;
        tree.Erase(tree.Begin(), known, next);
    }
    ASSERT_NO_THROW(tree.ValidateTree());
    EXPECT_EQ(Access::RootPage(tree), 0u);
    EXPECT_EQ(Access::Height(tree), 1u);
    EXPECT_GE(maxHeight, shape.minHeight) << "the test should reach more levels";
    tree.PreCommit();
    tree.Commit();
    ASSERT_NO_THROW(tree.ValidateTree());
}

INSTANTIATE_TEST_SUITE_P(Shapes, ModelTest,
                         ::testing::Values(Shape{"Unique", false, false, true, false, 3},
                                           Shape{"Duplicates", true, false, true, false, 3},
                                           Shape{"FixedSizes", false, true, true, true, 2},
                                           Shape{"FixedKeyDuplicates", true, true, true, false, 2},
                                           Shape{"KeysOnly", false, false, false, true, 3},
                                           Shape{"KeysOnlyDuplicates", true, false, false, true, 3},
                                           Shape{"UniqueSharing", false, false, true, false, 3, true},
                                           Shape{"DuplicatesSharing", true, false, true, false, 3, true},
                                           Shape{"FixedSizesSharing", false, true, true, true, 2, true},
                                           Shape{"FixedKeyDuplicatesSharing", true, true, true, false, 2, true},
                                           Shape{"KeysOnlySharing", false, false, false, true, 3, true}),
                         [](const ::testing::TestParamInfo<Shape>& info) { return info.param.name; });

} // namespace
} // namespace VorskBTree
