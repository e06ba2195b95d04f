#pragma once
// RobotsRule: one Allow or Disallow line of a robots text, matched against
// a path's bytes.
//
// A rule is a byte pattern: "*" stands for any run of bytes (the empty one
// included) and a "$" that ends the value anchors it at the path's end; a
// "$" elsewhere is an ordinary byte. Percent escapes are decoded when the
// rule is read, and a "*" or "$" that came from an escape (%2A, %24) is an
// ordinary byte. Without "$" the pattern need only match a prefix of the
// path. Bytes are compared exactly: paths are case-sensitive.
//
// Matching is a left-to-right scan of the pattern's literal pieces, each at
// its earliest place after the previous one; this is exact for patterns
// whose only wildcard is "*", and never backtracks: it takes at most
// (pattern bytes + 1) x (path bytes + 1) comparison steps.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace VorskNetwork {

class RobotsRule {
public:
    // `value` is the line's value as written (escapes not yet decoded).
    RobotsRule(std::string_view value, bool allow);

    bool IsAllow() const { return m_Allow; }
    // The rule's size in bytes after decoding, each "*" and the final "$"
    // counted: of two matching rules the larger is the more specific.
    std::size_t Specificity() const { return m_Specificity; }

    // True when the rule matches `path`; when `steps` is given, the byte
    // comparisons made are added to it.
    bool Matches(std::string_view path, std::size_t* steps = nullptr) const;

private:
    // The literal pieces between the "*"s, in order; a pattern without "*"
    // has one piece.
    std::vector<std::string> m_Pieces;
    bool m_Anchored = false;
    bool m_Allow = false;
    std::size_t m_Specificity = 0;
};

} // namespace VorskNetwork
