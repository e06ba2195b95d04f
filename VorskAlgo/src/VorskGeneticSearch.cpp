/*
 * Evolves populations of bit strings whose genes encode real numbers within bounds. Streaming a
 * population into an Environment performs one generation: an empty population is filled at random,
 * any other goes through selection, crossover and mutation, and then the members without a fitness
 * are evaluated. A negative fitness marks a genotype as not evaluated, so code that changes bits
 * here resets it to -1.0. Selection weighs members by fitness, so a population must have been
 * evaluated before it is bred or migrated. All draws of an environment come from its one
 * generator, so their order shapes the result.
 */
#include <VorskAlgo/VorskGeneticSearch.h>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <utility>

namespace VorskAlgo::GeneticSearch {

namespace {

constexpr unsigned int DEFAULT_POPULATION_SIZE = 100;
constexpr double DEFAULT_CROSSOVER_PROBABILITY = 0.7;
constexpr double DEFAULT_MUTATION_PROBABILITY = 0.0;

// 0.0001 as the single-precision constant it was written as.
constexpr double FITNESS_TOLERANCE = static_cast<double>(0.0001f);

} // namespace

// ---- Genotype ------------------------------------------------------------------

void Genotype::Initialize(unsigned int n, Random& random)
{
    m_Bits.resize(n);
    for (unsigned int k = 0; k < n; ++k)
        m_Bits[k] = random(1) != 0;
    m_Fitness = -1.0;
}

bool Genotype::operator==(const Genotype& other) const
{
    // Only the fitness is compared: genotypes with different bits are equal when their fitness
    // agrees within the tolerance, and so are two that have not been evaluated.
    return std::fabs(m_Fitness - other.m_Fitness) <= FITNESS_TOLERANCE;
}

// ---- Environment ---------------------------------------------------------------

Environment::Environment() : m_Random(0)
{
    SetDefaults();
}

Environment::~Environment() = default;

void Environment::SetDefaults()
{
    m_PopulationSize = DEFAULT_POPULATION_SIZE;
    m_CrossoverProbability = DEFAULT_CROSSOVER_PROBABILITY;
    m_MutationProbability = DEFAULT_MUTATION_PROBABILITY;
}

void Environment::SetGeneParameters(const std::vector<unsigned int>& bitsPerGene,
                                    const std::vector<double>& lowerBounds, const std::vector<double>& upperBounds)
{
    // The three vectors run in parallel, entry i of each describing gene i. Decode and Encode
    // index the bounds by gene without a check, so they must be at least as long as bitsPerGene. A
    // gene takes 1 to 31 bits, because Decode divides by 2^n - 1 held in a signed 32-bit integer.
    m_BitsPerGene = bitsPerGene;
    m_LowerBounds = lowerBounds;
    m_UpperBounds = upperBounds;
}

Environment& Environment::operator<<(Population& population)
{
    if (population.empty()) {
        population.resize(m_PopulationSize);
        const unsigned int width = std::accumulate(m_BitsPerGene.begin(), m_BitsPerGene.end(), 0u);
        for (Genotype& genotype : population) {
            genotype.m_Bits.resize(width);
            for (unsigned int k = 0; k < width; ++k)
                genotype.m_Bits[k] = m_Random.Integer(0, 1) != 0;
            genotype.m_Fitness = -1.0;
        }
    } else {
        // The parents are copied first because the children overwrite the population in place
        // while selection still reads them. The copy is not empty, so Select returns no null here.
        Population parents(population);
        population.resize(m_PopulationSize);
        // Selection with replacement: a parent may be chosen several times
        // or never.
        for (Genotype& genotype : population)
            genotype = *Select(parents);

        // Pairing: a first member that passes the draw takes the first
        // later member that passes its own draw, and the scan resumes after
        // that partner.
        for (std::size_t g = 0; g < population.size(); ++g) {
            if (m_Random.UniformClosed() > m_CrossoverProbability)
                continue;
            for (std::size_t h = g + 1; h < population.size(); ++h) {
                if (m_Random.UniformClosed() <= m_CrossoverProbability) {
                    Crossover(population[g], population[h]);
                    // The outer increment moves on to h + 1. If member 0 passes, 1 fails and 2
                    // passes, then 0 and 2 are crossed, 1 stays unpaired and the scan goes on at
                    // 3.
                    g = h;
                    break;
                }
            }
        }

        for (Genotype& genotype : population)
            Mutate(genotype);
    }

    // Copies of unchanged parents keep their fitness.
    for (Genotype& genotype : population)
        if (genotype.m_Fitness < 0.0)
            genotype.m_Fitness = Evaluate(genotype);
    return *this;
}

void Environment::Crossover(Genotype& first, Genotype& second) const
{
    const auto n = static_cast<std::int32_t>(first.m_Bits.size());
    // The cut lies in 1 .. n - 1, so the first bit always stays. With n = 8 a draw of 0.5 gives
    // 4.5, cut to 4, and bits 4 to 7 change places. With a single bit nothing is exchanged.
    const auto point = static_cast<std::int32_t>(m_Random.UniformOpen() * static_cast<double>(n - 1) + 1.0);
    // A shorter partner exchanges only the bits it has.
    const auto end = std::min(n, static_cast<std::int32_t>(second.m_Bits.size()));
    for (std::int32_t k = point; k < end; ++k) {
        const bool bit = first.m_Bits[k];
        first.m_Bits[k] = second.m_Bits[k];
        second.m_Bits[k] = bit;
    }
    first.m_Fitness = -1.0;
    second.m_Fitness = -1.0;
}

void Environment::Mutate(Genotype& genotype) const
{
    const std::size_t n = genotype.m_Bits.size();
    for (std::size_t k = 0; k < n; ++k) {
        // One draw is spent on each bit whatever the probability; the fitness is dropped only when
        // a bit really flips.
        if (m_Random.UniformClosed() <= m_MutationProbability) {
            genotype.m_Bits[k] = !genotype.m_Bits[k];
            genotype.m_Fitness = -1.0;
        }
    }
}

std::size_t Environment::SelectIndex(const Population& population) const
{
    // The population must not be empty; both Select overloads check this before calling.
    const std::size_t size = population.size();
    double total = 0.0;
    for (const Genotype& genotype : population)
        total += genotype.m_Fitness;
    // Drawn before the total is examined, so a selection consumes one word whichever branch it
    // takes.
    const double r = m_Random.UniformOpen();

    // The negated comparison also catches a NaN total.
    if (!(total > 0.0) || !std::isfinite(total)) {
        // No wheel to spin: every member has the same chance.
        return std::min(size - 1, static_cast<std::size_t>(r * static_cast<double>(size)));
    }
    // Each member owns a share of 0 .. 1 in proportion to its fitness. Fitnesses 1, 3 and 4 give
    // the cumulative limits 0.125, 0.5 and 1.0, so a draw of 0.4 selects index 1.
    double cumulative = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
        cumulative += population[i].m_Fitness / total;
        if (r <= cumulative)
            return i;
    }
    // Rounding left the last share short of the draw: the wheel's last
    // segment is the last member with a positive fitness.
    for (std::size_t i = size; i-- > 0;)
        if (population[i].m_Fitness > 0.0)
            return i;
    return size - 1;
}

Genotype* Environment::Select(Population& population) const
{
    // The pointer leads into the population itself, which lets Migrate change the member through
    // it; resizing the population may invalidate it.
    return population.empty() ? nullptr : &population[SelectIndex(population)];
}

const Genotype* Environment::Select(const Population& population) const
{
    return population.empty() ? nullptr : &population[SelectIndex(population)];
}

void Environment::Decode(const Genotype& genotype, std::vector<double>& values) const
{
    const std::vector<bool>& bits = genotype.m_Bits;
    values.resize(m_BitsPerGene.size());
    std::size_t position = 0;
    for (std::size_t i = 0; i < m_BitsPerGene.size(); ++i) {
        const unsigned int n = m_BitsPerGene[i];
        std::uint32_t v = 0;
        // The most significant bit comes first, the order in which Encode writes. Bits past the
        // end of the genotype read as 0.
        for (unsigned int b = 0; b < n; ++b, ++position)
            v = 2 * v + (position < bits.size() && bits[position] ? 1u : 0u);
        const auto steps = static_cast<std::int32_t>((std::uint64_t(1) << n) - 1u);
        // Code 0 gives the lower bound and all ones the upper. Three bits 101 with bounds 0 and 14
        // give 14 * 5 / 7 = 10.
        values[i] = (m_UpperBounds[i] - m_LowerBounds[i]) * v / static_cast<double>(steps) + m_LowerBounds[i];
    }
}

void Environment::Encode(const std::vector<double>& values, Genotype& genotype) const
{
    const unsigned int width = std::accumulate(m_BitsPerGene.begin(), m_BitsPerGene.end(), 0u);
    std::vector<bool>& bits = genotype.m_Bits;
    bits.resize(width);
    // When fewer values than genes are given, the bits of the remaining genes keep their content.
    const std::size_t genes = std::min(values.size(), m_BitsPerGene.size());
    std::size_t position = 0;
    for (std::size_t i = 0; i < genes; ++i) {
        const unsigned int n = m_BitsPerGene[i];
        const double steps = static_cast<double>((std::uint64_t(1) << n) - 1u);
        // Truncated toward zero; the low n bits are written whatever they
        // are. A code beyond every integer (equal bounds, infinite values)
        // is written as 0.
        const double scaled = steps * (values[i] - m_LowerBounds[i]) / (m_UpperBounds[i] - m_LowerBounds[i]);
        // The limit keeps the conversion to a 64-bit integer defined, and a NaN fails the
        // comparison and becomes 0. The value 10 in bounds 0 to 14 with three bits scales to 5 and
        // is written as 101.
        const auto code = std::fabs(scaled) < 9.0e18
                              ? static_cast<std::uint32_t>(static_cast<std::int64_t>(scaled))
                              : std::uint32_t(0);
        for (unsigned int b = n; b-- > 0; ++position)
            bits[position] = ((code >> b) & 1u) != 0;
    }
}

void Environment::Migrate(Environment& a, Population& populationA, Environment& b, Population& populationB,
                          unsigned int count)
{
    // Select returns null for an empty population, and the loop dereferences both results.
    if (populationA.empty() || populationB.empty())
        return;
    // Each round selects afresh, so a genotype that has just moved can be chosen again and sent
    // back.
    for (unsigned int i = 0; i < count; ++i) {
        Genotype* const fromA = a.Select(populationA);
        Genotype* const fromB = b.Select(populationB);
        std::swap(fromA->m_Bits, fromB->m_Bits);
        std::swap(fromA->m_Fitness, fromB->m_Fitness);
        // Each genotype is evaluated by the environment it has moved to, which replaces the
        // fitness it brought along.
        fromA->m_Fitness = a.Evaluate(*fromA);
        fromB->m_Fitness = b.Evaluate(*fromB);
    }
}

void Environment::Migrate(Environment& environment, Population& populationA, Population& populationB,
                          unsigned int count)
{
    Migrate(environment, populationA, environment, populationB, count);
}

} // namespace VorskAlgo::GeneticSearch
