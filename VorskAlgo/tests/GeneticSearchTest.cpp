/*
 * Checks the genetic search environment through a subclass that exposes its protected operators
 * and uses a predictable fitness. Streaming an environment into a population with << drives the
 * generation tests: the first pass creates and evaluates random members, and later passes select,
 * cross, mutate and evaluate them again. Other tests call single operators on genotypes with
 * hand-set bits, where a fitness of -1 marks a genotype that still has to be evaluated. The
 * evaluation counter is shared by all calls on one environment, so tests reset it before the step
 * they measure.
 */
#include <VorskAlgo/VorskGeneticSearch.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace {

using VorskAlgo::GeneticSearch::Environment;
using VorskAlgo::GeneticSearch::Genotype;
using VorskAlgo::GeneticSearch::Population;

// An environment whose fitness is the sum of the decoded values; it counts
// its evaluations and opens the protected operations to the tests.
class TestEnvironment : public Environment {
public:
    TestEnvironment(std::vector<unsigned int> bits, std::vector<double> lower, std::vector<double> upper)
    {
        // The three vectors run in parallel, one entry per gene: its bit count, its lowest value
        // and its highest value.
        SetGeneParameters(bits, lower, upper);
    }

    double Evaluate(Genotype& genotype) override
    {
        ++evaluations;
        // A set pointer overrides the decoded sum, so the fitness stays constant whatever
        // selection, crossover and mutation do to the bits. The call is still counted.
        if (fixedFitness)
            return *fixedFitness;
        std::vector<double> values;
        Decode(genotype, values);
        double sum = 0.0;
        for (const double value : values)
            sum += value;
        return sum;
    }

    using Environment::Bits;
    using Environment::Crossover;
    using Environment::GetCrossoverProbability;
    using Environment::GetMutationProbability;
    using Environment::GetPopulationSize;
    using Environment::Mutate;
    using Environment::Select;
    using Environment::SetCrossoverProbability;
    using Environment::SetMutationProbability;
    using Environment::SetPopulationSize;

    int evaluations = 0;
    // Not owned: the double it points to must outlive the evaluations.
    const double* fixedFitness = nullptr;
};

// Records the crossovers as pairs of positions in the population.
class PairingEnvironment : public TestEnvironment {
public:
    // Four bits over 0 to 15 have 16 codes one unit apart, so each code decodes to its own number.
    PairingEnvironment() : TestEnvironment({4}, {0.0}, {15.0}) {}

    // Must point to the population being evolved before a generation crosses anything, because
    // Crossover takes its positions from that population's storage.
    Population* population = nullptr;
    std::vector<std::pair<long, long>> pairs;

protected:
    void Crossover(Genotype& first, Genotype& second) const override
    {
        const Genotype* start = population->data();
        // The overridden method is const, so recording needs the cast; the environment object in
        // the test is itself not const. Subtracting the start of the storage turns a reference
        // into an index, which holds only while the members are crossed in place inside that
        // population.
        const_cast<PairingEnvironment*>(this)->pairs.emplace_back(&first - start, &second - start);
        Environment::Crossover(first, second);
    }
};

std::vector<bool> BitsOf(const char* pattern)
{
    std::vector<bool> bits;
    // Only '1' gives a set bit, and the first character becomes bit 0, the most significant bit of
    // the first gene.
    for (const char* p = pattern; *p != 0; ++p)
        bits.push_back(*p == '1');
    return bits;
}

TEST(GeneticSearch, Defaults)
{
    TestEnvironment environment({8}, {0.0}, {1.0});
    EXPECT_EQ(environment.GetPopulationSize(), 100u);
    EXPECT_EQ(environment.GetCrossoverProbability(), 0.7);
    EXPECT_EQ(environment.GetMutationProbability(), 0.0);
    const Genotype genotype;
    // A fresh genotype has no bits and carries the -1 that stands for "not evaluated".
    EXPECT_EQ(genotype.Fitness(), -1.0);
    EXPECT_TRUE(TestEnvironment::Bits(genotype).empty());
}

TEST(GeneticSearch, FirstGenerationIsRandomAndEvaluatedOnce)
{
    TestEnvironment environment({8, 4, 1}, {0.0, 0.0, 0.0}, {1.0, 1.0, 1.0});
    Population population;
    environment << population;
    ASSERT_EQ(population.size(), 100u);
    EXPECT_EQ(environment.evaluations, 100);
    std::size_t ones = 0;
    for (const Genotype& genotype : population) {
        ASSERT_EQ(TestEnvironment::Bits(genotype).size(), 13u);
        // Both bounds start at zero or above, so a real sum cannot be negative; a member left at
        // -1 would fail here.
        EXPECT_GE(genotype.Fitness(), 0.0);
        ones += static_cast<std::size_t>(std::count(TestEnvironment::Bits(genotype).begin(),
                                                    TestEnvironment::Bits(genotype).end(), true));
    }
    // 1300 fair bits: far from all zeros or all ones.
    EXPECT_GT(ones, 400u);
    EXPECT_LT(ones, 900u);
}

TEST(GeneticSearch, DecodeAndEncode)
{
    // With 255 steps over a range of 255 the step is exactly 1, so 01100101 decodes to 64 + 32 + 4
    // + 1 = 101.
    TestEnvironment integers({8}, {0.0}, {255.0});
    Genotype genotype;
    std::vector<double> values;
    TestEnvironment::Bits(genotype) = BitsOf("01100101");
    integers.Decode(genotype, values);
    EXPECT_EQ(values, std::vector<double>{101.0});

    // Any value other than -1 will do: it shows that Encode writes bits without resetting the
    // fitness, unlike Crossover, Mutate and Initialize.
    genotype.Fitness(4.0);
    integers.Encode({255.0}, genotype);
    EXPECT_EQ(TestEnvironment::Bits(genotype), BitsOf("11111111"));
    EXPECT_EQ(genotype.Fitness(), 4.0); // left as it was
    integers.Encode({0.0}, genotype);
    EXPECT_EQ(TestEnvironment::Bits(genotype), BitsOf("00000000"));
    integers.Encode({100.7}, genotype); // truncated to the code 100
    EXPECT_EQ(TestEnvironment::Bits(genotype), BitsOf("01100100"));
    integers.Decode(genotype, values);
    EXPECT_EQ(values, std::vector<double>{100.0});

    // All zeros and all ones must hit the bounds exactly, also when the lower bound is negative.
    TestEnvironment signedUnit({8}, {-1.0}, {1.0});
    TestEnvironment::Bits(genotype) = BitsOf("00000000");
    signedUnit.Decode(genotype, values);
    EXPECT_EQ(values, std::vector<double>{-1.0});
    TestEnvironment::Bits(genotype) = BitsOf("11111111");
    signedUnit.Decode(genotype, values);
    EXPECT_EQ(values, std::vector<double>{1.0});

    // Several genes follow each other, most significant bit first.
    TestEnvironment three({3, 2, 1}, {0.0, 10.0, 0.0}, {7.0, 13.0, 5.0});
    // The codes are 5 = 101 in three bits, 12 - 10 = 2 = 10 in two bits, and 5 at the top of a
    // one-bit gene = 1, joined to 101101.
    three.Encode({5.0, 12.0, 5.0}, genotype);
    EXPECT_EQ(TestEnvironment::Bits(genotype), BitsOf("101101"));
    three.Decode(genotype, values);
    EXPECT_EQ(values, (std::vector<double>{5.0, 12.0, 5.0}));
}

TEST(GeneticSearch, WithoutCrossoverOrMutationAGenerationOnlyReselects)
{
    TestEnvironment environment({8, 8}, {0.0, 0.0}, {1.0, 1.0});
    // The mutation probability is already 0 by default, so selection is the only operator left to
    // change the population.
    environment.SetCrossoverProbability(0.0);
    Population population;
    environment << population;
    // The generation rewrites the population in place, so the parents have to be copied first.
    const Population before = population;
    environment.evaluations = 0;
    environment << population;
    ASSERT_EQ(population.size(), before.size());
    EXPECT_EQ(environment.evaluations, 0);
    for (const Genotype& genotype : population) {
        // Bits and fitness must both match one parent, since a selected member brings its fitness
        // along and is not evaluated again.
        const bool copied = std::any_of(before.begin(), before.end(), [&](const Genotype& parent) {
            return TestEnvironment::Bits(parent) == TestEnvironment::Bits(genotype) &&
                   parent.Fitness() == genotype.Fitness();
        });
        EXPECT_TRUE(copied);
    }
}

TEST(GeneticSearch, CertainCrossoverPairsNeighbours)
{
    PairingEnvironment environment;
    // An odd size leaves the last member without a partner.
    environment.SetPopulationSize(7);
    environment.SetCrossoverProbability(1.0);
    Population population;
    environment.population = &population;
    // The first generation only fills the population and records no pair, so the list compared
    // below comes from the second one alone.
    environment << population;
    environment.evaluations = 0;
    environment << population;
    EXPECT_EQ(environment.pairs, (std::vector<std::pair<long, long>>{{0, 1}, {2, 3}, {4, 5}}));
    // Every crossed member is evaluated again; the seventh kept its fitness.
    EXPECT_EQ(environment.evaluations, 6);
}

TEST(GeneticSearch, PopulationFollowsTheSetSize)
{
    TestEnvironment environment({4}, {0.0}, {1.0});
    environment.SetPopulationSize(10);
    Population population;
    environment << population;
    // Going from 10 to 4 covers shrinking and from 4 to 12 covers growing beyond the number of
    // parents. The added members must have full bit strings and a fitness as well.
    environment.SetPopulationSize(4);
    environment << population;
    EXPECT_EQ(population.size(), 4u);
    environment.SetPopulationSize(12);
    environment << population;
    EXPECT_EQ(population.size(), 12u);
    for (const Genotype& genotype : population) {
        EXPECT_EQ(TestEnvironment::Bits(genotype).size(), 4u);
        EXPECT_GE(genotype.Fitness(), 0.0);
    }
}

TEST(GeneticSearch, CrossoverOfOneBitExchangesNothing)
{
    // One bit leaves no cut point behind the first bit, so nothing can be swapped, yet both
    // fitness values are still reset to -1.
    TestEnvironment environment({1}, {0.0}, {1.0});
    Genotype first, second;
    TestEnvironment::Bits(first) = BitsOf("1");
    TestEnvironment::Bits(second) = BitsOf("0");
    first.Fitness(2.0);
    second.Fitness(3.0);
    environment.Crossover(first, second);
    EXPECT_EQ(TestEnvironment::Bits(first), BitsOf("1"));
    EXPECT_EQ(TestEnvironment::Bits(second), BitsOf("0"));
    EXPECT_EQ(first.Fitness(), -1.0);
    EXPECT_EQ(second.Fitness(), -1.0);
}

TEST(GeneticSearch, CrossoverExchangesATailAndNeverTheFirstBit)
{
    TestEnvironment environment({16}, {0.0}, {1.0});
    // The cut point is random, so the check is repeated to meet many of the 15 possible positions.
    for (int i = 0; i < 200; ++i) {
        Genotype first, second;
        TestEnvironment::Bits(first) = std::vector<bool>(16, true);
        TestEnvironment::Bits(second) = std::vector<bool>(16, false);
        environment.Crossover(first, second);
        const std::vector<bool>& a = TestEnvironment::Bits(first);
        const std::vector<bool>& b = TestEnvironment::Bits(second);
        // The first parent is all ones, so its first zero marks the cut. If nothing had been
        // exchanged the search would end at 16, which the upper bound of 15 rejects.
        const auto point = static_cast<std::size_t>(std::find(a.begin(), a.end(), false) - a.begin());
        ASSERT_GE(point, 1u);
        ASSERT_LE(point, 15u);
        for (std::size_t k = 0; k < 16; ++k) {
            ASSERT_EQ(a[k], k < point);
            ASSERT_EQ(b[k], k >= point);
        }
    }
}

TEST(GeneticSearch, MutationFlipsWithItsProbability)
{
    TestEnvironment environment({32}, {0.0}, {1.0});
    Genotype genotype;
    TestEnvironment::Bits(genotype) = std::vector<bool>(32, false);
    genotype.Fitness(1.0);
    // At probability 1 each bit flips whatever is drawn, which makes the result exact.
    environment.SetMutationProbability(1.0);
    environment.Mutate(genotype);
    EXPECT_EQ(TestEnvironment::Bits(genotype), std::vector<bool>(32, true));
    EXPECT_EQ(genotype.Fitness(), -1.0);

    // With no bits nothing can flip, so the known fitness must stay valid.
    Genotype empty;
    empty.Fitness(1.0);
    environment.Mutate(empty);
    EXPECT_EQ(empty.Fitness(), 1.0);
}

TEST(GeneticSearch, GenotypeComparisons)
{
    Genotype a, b;
    // Equality has a tolerance: a difference of 0.00009 counts as equal, one of 0.0002 does not.
    a.Fitness(1.0);
    b.Fitness(1.00009);
    EXPECT_TRUE(a == b);
    b.Fitness(1.0002);
    EXPECT_FALSE(a == b);
    EXPECT_TRUE(a < b);
    EXPECT_FALSE(b < a);
}

TEST(GeneticSearch, InitializeDrawsBits)
{
    // Two generators with the same seed give the same words, so the second one predicts what
    // Initialize draws from the first: one word per bit, set when the word lies in the upper half
    // of its range.
    VorskAlgo::Random random(8), words(8);
    Genotype genotype;
    genotype.Fitness(2.0);
    genotype.Initialize(40, random);
    ASSERT_EQ(TestEnvironment::Bits(genotype).size(), 40u);
    for (std::size_t k = 0; k < 40; ++k)
        EXPECT_EQ(TestEnvironment::Bits(genotype)[k], words.UniformInteger() >= 0x80000000u);
    EXPECT_EQ(genotype.Fitness(), -1.0);
}

TEST(GeneticSearch, SelectionFollowsFitness)
{
    TestEnvironment environment({4}, {0.0}, {1.0});
    Population population(4);
    population[2].Fitness(5.0);
    // New members hold -1; raising them to 0 leaves member 2 with the whole wheel, 5 out of a
    // total of 5, so each draw must return it.
    for (Genotype& genotype : population)
        if (genotype.Fitness() < 0.0)
            genotype.Fitness(0.0);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(environment.Select(population), &population[2]);
    // The const overload must choose by the same rule.
    const Population& constant = population;
    EXPECT_EQ(environment.Select(constant), &constant[2]);
}

// A wheel with nothing on it (total fitness zero or not a number) still
// gives a member, each with the same chance.
TEST(GeneticSearch, SelectionWithoutAWheelPicksAnyMember)
{
    TestEnvironment environment({4}, {0.0}, {1.0});
    for (const double fitness : {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        Population population(5);
        for (Genotype& genotype : population)
            genotype.Fitness(fitness);
        std::vector<int> hits(5, 0);
        for (int i = 0; i < 1000; ++i) {
            const Genotype* chosen = environment.Select(population);
            ASSERT_NE(chosen, nullptr);
            ASSERT_GE(chosen, population.data());
            ASSERT_LT(chosen, population.data() + population.size());
            ++hits[chosen - population.data()];
        }
        // About 200 hits are expected per member, so a bound of 100 leaves ample room for chance
        // while still catching a member that is passed over.
        for (const int count : hits)
            EXPECT_GT(count, 100) << fitness;
    }
    Population empty;
    EXPECT_EQ(environment.Select(empty), nullptr);
}

TEST(GeneticSearch, GenerationsRunWithZeroFitness)
{
    TestEnvironment environment({6}, {0.0}, {1.0});
    const double zero = 0.0;
    environment.fixedFitness = &zero;
    environment.SetPopulationSize(20);
    environment.SetMutationProbability(0.05);
    Population population;
    // Repeated generations put the zero-total wheel through selection, crossover and mutation
    // together, not just through a single Select.
    for (int generation = 0; generation < 30; ++generation)
        environment << population;
    ASSERT_EQ(population.size(), 20u);
    for (const Genotype& genotype : population)
        EXPECT_EQ(genotype.Fitness(), 0.0);
}

TEST(GeneticSearch, MigrationExchangesMembers)
{
    // 1111 decodes to 15 and 0000 to 0. Both differ from the preset fitness of 1, so a migrant
    // that was evaluated again can be told from one that was not.
    TestEnvironment environment({4}, {0.0}, {15.0});
    Population zeros(3), ones(3);
    for (Genotype& genotype : zeros) {
        TestEnvironment::Bits(genotype) = BitsOf("0000");
        genotype.Fitness(1.0);
    }
    for (Genotype& genotype : ones) {
        TestEnvironment::Bits(genotype) = BitsOf("1111");
        genotype.Fitness(1.0);
    }
    // One migrant goes each way, hence two evaluations and one foreign pattern in each population.
    Environment::Migrate(environment, zeros, ones, 1);
    EXPECT_EQ(environment.evaluations, 2);
    const auto migrated = [](const Population& population, const char* pattern) {
        return std::count_if(population.begin(), population.end(), [&](const Genotype& genotype) {
            return TestEnvironment::Bits(genotype) == BitsOf(pattern);
        });
    };
    EXPECT_EQ(migrated(zeros, "1111"), 1);
    EXPECT_EQ(migrated(ones, "0000"), 1);
    // Both arrived evaluated by the environment they joined.
    for (const Genotype& genotype : zeros)
        EXPECT_EQ(genotype.Fitness(), TestEnvironment::Bits(genotype) == BitsOf("1111") ? 15.0 : 1.0);
    for (const Genotype& genotype : ones)
        EXPECT_EQ(genotype.Fitness(), TestEnvironment::Bits(genotype) == BitsOf("0000") ? 0.0 : 1.0);

    environment.evaluations = 0;
    Environment::Migrate(environment, zeros, ones, 0);
    EXPECT_EQ(environment.evaluations, 0);
    Population empty;
    // This form names an environment for each population. With an empty partner there is nobody to
    // exchange, so a count of 3 must not cause any evaluation.
    Environment::Migrate(environment, zeros, environment, empty, 3);
    EXPECT_EQ(environment.evaluations, 0);
}

TEST(GeneticSearch, CopiedEnvironmentsDrawTheSameSequence)
{
    TestEnvironment environment({12}, {0.0}, {1.0});
    // Copied before anything is drawn, so both start from the same generator state and must
    // produce identical first generations.
    TestEnvironment copy(environment);
    Population a, b;
    environment << a;
    copy << b;
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i)
        EXPECT_EQ(TestEnvironment::Bits(a[i]), TestEnvironment::Bits(b[i]));
}

} // namespace
