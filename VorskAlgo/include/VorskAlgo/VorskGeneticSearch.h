#pragma once
// A bit-string genetic algorithm that optimises a vector of real
// parameters.
//
// A Genotype is a string of bits holding one value per parameter (gene):
// gene i takes bits-per-gene[i] consecutive bits (1 to 31, most
// significant first, genes in order from bit 0 without gaps), and the
// unsigned value v of n bits stands for lower + (upper - lower) x v /
// (2^n - 1). An Environment holds that encoding, the probabilities and a
// random generator, and turns a population into the next generation by
// roulette-wheel selection, single-point crossover and bitwise mutation.
// The application derives from Environment and implements Evaluate.
//
// A fitness is valid while it is 0 or more; every change of a genotype's
// bits by these operators sets it to -1.0, and the next generation
// evaluates it. There is no elitism and no stopping rule: the caller runs
// as many generations as it wants and keeps the best genotype itself.
//
// Nothing is locked: an environment and its populations belong to one
// thread at a time.

#include <VorskAlgo/VorskAlgoExport.h>
#include <VorskAlgo/VorskRandom.h>

#include <cstdint>
#include <vector>

namespace VorskAlgo::GeneticSearch {

class Environment;

class VORSKALGO_EXPORT Genotype {
public:
    Genotype() = default;

    // n random bits, each one draw of the generator's operator() with 1;
    // the fitness becomes -1.0.
    void Initialize(unsigned int n, Random& random);

    double Fitness() const { return m_Fitness; }
    void Fitness(double fitness) { m_Fitness = fitness; }

    // Orders by fitness.
    bool operator<(const Genotype& other) const { return m_Fitness < other.m_Fitness; }
    // Equal fitness within 0.0001 (in single precision); the bits are not
    // compared.
    bool operator==(const Genotype& other) const;

private:
    friend class Environment;

    std::vector<bool> m_Bits;
    double m_Fitness = -1.0;
};

using Population = std::vector<Genotype>;

class VORSKALGO_EXPORT Environment {
public:
    Environment();
    Environment(const Environment&) = default;
    Environment& operator=(const Environment&) = default;
    virtual ~Environment();

    // The fitness of a genotype: zero or positive, higher is better.
    virtual double Evaluate(Genotype& genotype) = 0;

    // Runs one generation on the population in place. An empty population
    // becomes a first generation of random genotypes. Every genotype whose
    // fitness is below 0 is evaluated at the end.
    Environment& operator<<(Population& population);

    // The value of every gene of `genotype`.
    void Decode(const Genotype& genotype, std::vector<double>& values) const;
    // Writes one value per gene into the genotype's bits (truncated, not
    // clamped); the fitness is left as it was.
    void Encode(const std::vector<double>& values, Genotype& genotype) const;

    // Exchanges `count` members chosen by selection between two
    // populations; each migrant is evaluated by the environment it joins.
    // Nothing moves when either population is empty.
    static void Migrate(Environment& a, Population& populationA, Environment& b, Population& populationB,
                        unsigned int count);
    static void Migrate(Environment& environment, Population& populationA, Population& populationB,
                        unsigned int count);

protected:
    unsigned int GetPopulationSize() const { return m_PopulationSize; }
    void SetPopulationSize(unsigned int size) { m_PopulationSize = size; }
    double GetCrossoverProbability() const { return m_CrossoverProbability; }
    void SetCrossoverProbability(double probability) { m_CrossoverProbability = probability; }
    double GetMutationProbability() const { return m_MutationProbability; }
    void SetMutationProbability(double probability) { m_MutationProbability = probability; }

    const std::vector<unsigned int>& GetNumberOfBits() const { return m_BitsPerGene; }
    unsigned int GetNumberOfGenes() const { return static_cast<unsigned int>(m_BitsPerGene.size()); }
    unsigned int GetNumberOfBitsForGene(unsigned int gene) const { return m_BitsPerGene[gene]; }
    const std::vector<double>& GetLowerBounds() const { return m_LowerBounds; }
    const std::vector<double>& GetUpperBounds() const { return m_UpperBounds; }
    double GetLowerBoundForGene(unsigned int gene) const { return m_LowerBounds[gene]; }
    double GetUpperBoundForGene(unsigned int gene) const { return m_UpperBounds[gene]; }
    // The three sequences need one entry per gene.
    void SetGeneParameters(const std::vector<unsigned int>& bitsPerGene, const std::vector<double>& lowerBounds,
                           const std::vector<double>& upperBounds);

    Random& GetRandom() const { return m_Random; }

    // The bits of a genotype, for derived operators.
    static std::vector<bool>& Bits(Genotype& genotype) { return genotype.m_Bits; }
    static const std::vector<bool>& Bits(const Genotype& genotype) { return genotype.m_Bits; }

    // Single-point crossover: the bits from a drawn point to the end are
    // exchanged; both fitness values become -1.0.
    virtual void Crossover(Genotype& first, Genotype& second) const;
    // Inverts every bit with the mutation probability.
    virtual void Mutate(Genotype& genotype) const;
    // Roulette wheel: a member with a chance proportional to its fitness.
    // When the wheel reaches no member (a total fitness that is zero, not
    // a number or infinite) every member has the same chance. Null only
    // for an empty population.
    virtual Genotype* Select(Population& population) const;
    virtual const Genotype* Select(const Population& population) const;

private:
    void SetDefaults();
    // The index the roulette wheel picks in `population`.
    std::size_t SelectIndex(const Population& population) const;

    // Every random decision of the environment comes from here, also in
    // const operators.
    mutable Random m_Random;
    unsigned int m_PopulationSize;
    double m_CrossoverProbability;
    double m_MutationProbability;
    std::vector<unsigned int> m_BitsPerGene;
    std::vector<double> m_LowerBounds;
    std::vector<double> m_UpperBounds;
};

} // namespace VorskAlgo::GeneticSearch
