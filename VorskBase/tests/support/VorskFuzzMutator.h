#pragma once
// The byte mutations behind the fuzz driver's short runs (the normal build's
// fuzz targets, without libFuzzer): each new input is a seed input changed
// by a few of the mutations libFuzzer also makes (bytes erased, inserted,
// changed or flipped, integers and ASCII numbers changed, parts copied,
// another seed spliced in). Without coverage feedback the seeds stay the
// only starting points. A given seed and corpus always give the same inputs,
// so a failure found at run N comes back with the same seed and N runs.

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace Vorsk::Testing {

class FuzzMutator {
public:
    // Inputs never grow past `maxLength` bytes (at least 1).
    FuzzMutator(std::uint64_t seed, std::size_t maxLength);

    // A new input: one of `corpus` (not empty) after one to five mutations.
    std::string Next(const std::vector<std::string>& corpus);

private:
    std::size_t Below(std::size_t bound); // uniform in [0, bound); 0 when bound is 0
    std::size_t Between(std::size_t low, std::size_t high); // uniform in [low, high]
    std::uint8_t Byte();

    void Mutate(std::string& bytes, const std::vector<std::string>& corpus);
    void EraseBytes(std::string& bytes);
    void InsertBytes(std::string& bytes);
    void ChangeByte(std::string& bytes);
    void FlipBit(std::string& bytes);
    void ChangeInteger(std::string& bytes);
    void ChangeAsciiNumber(std::string& bytes);
    void CopyPart(std::string& bytes);
    void CrossOver(std::string& bytes, const std::string& other);

    std::mt19937_64 m_Random;
    std::size_t m_MaxLength;
};

} // namespace Vorsk::Testing
