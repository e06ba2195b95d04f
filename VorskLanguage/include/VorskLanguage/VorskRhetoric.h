#pragma once
// The rhetorical analysis of a token-list window, for the summarizer:
//   - DisambiguateRhetoricalMarkers finds the discourse markers ("however",
//     "as a result", their French, German and Spanish equivalents), leaving
//     out pleonasms ("it is clear") and sentential uses, and records them in
//     the marker map;
//   - CoherenceProcessing cuts each sentence into clause-like units with a
//     status, a link and an anaphora mark (a shallow parser over token
//     flags, commas, semicolons, brackets and the markers) and records them
//     in the clause map.
//
// Token positions are relative indexes (index in the list minus the index of
// the window's first token); ranges are inclusive. Both maps are owned by the
// caller and only added to: an insertion under a key already present keeps
// the present value. The context's stop flag is read once per token
// position; a set flag ends the walk with what was recorded so far.

#include <VorskLanguage/VorskLanguageExport.h>
#include <VorskLanguage/VorskTokenListWindow.h>

#include <cstdint>
#include <map>
#include <vector>

namespace VorskLanguage::Quorin {

class Context;

// Mobility bits of a marker (from the knowledge base).
enum EnumMobilityRhetoricalProperties : std::uint32_t {
    MOBILITY_NONE = 0,
    // Next to a verb, in an incise holding a marker or at the window's end,
    // the clause boundary moves back to the last comma.
    MOBILITY_TO_COMMA = 0x1,
    // With link LINK_PRECEDING, the same inside an incise holding a marker.
    MOBILITY_IN_INCISE = 0x2,
};

// Link bits: on a marker, from the knowledge base; on a unit, what it leans
// on.
enum EnumLinkRhetoricalProperties : std::uint32_t {
    LINK_NONE = 0,
    LINK_PRECEDING = 0x1,  // the unit leans on the preceding unit
    LINK_FOLLOWING = 0x2,  // the unit leans on the following one (a marker: closed at the next comma)
    LINK_CONTEXT = 0x4,    // the unit leans on what precedes the sentence
};

enum EnumStatusRhetoricalProperties : std::uint32_t {
    STATUS_NONE = 0,
    STATUS_MARKER_1 = 1,  // marker statuses of the knowledge base
    STATUS_MARKER_2 = 2,
    STATUS_DEFAULT = 4,
    STATUS_INCISE = 8,
    STATUS_ANAPHORIC_16 = 16,  // anaphoric words; 16 and 32 also open a pleonasm check
    STATUS_ANAPHORIC_32 = 32,
    STATUS_ANAPHORIC_64 = 64,
};

enum EnumAnaphoreRhetoricalProperties : std::uint32_t {
    ANAPHORE_NONE = 0,
    ANAPHORE_EARLY = 1,  // before the first verb group, or right after it
    ANAPHORE_LATE = 2,   // further on; never replaces ANAPHORE_EARLY
};

class VORSKLANGUAGE_EXPORT Rhetoric {
public:
    class RhetoricalMarker {
    public:
        RhetoricalMarker() = default;
        RhetoricalMarker(std::uint32_t startToken, std::uint32_t endToken, std::uint32_t mobility, std::uint32_t link,
                         std::uint32_t status)
            : m_StartToken(startToken), m_EndToken(endToken), m_Mobility(mobility), m_Link(link), m_Status(status)
        {
        }

        std::uint32_t GetStartToken() const { return m_StartToken; }
        std::uint32_t GetEndToken() const { return m_EndToken; }
        std::uint32_t GetMobility() const { return m_Mobility; }
        std::uint32_t GetLink() const { return m_Link; }
        std::uint32_t GetStatus() const { return m_Status; }
        void SetStartToken(std::uint32_t value) { m_StartToken = value; }
        void SetEndToken(std::uint32_t value) { m_EndToken = value; }
        void SetMobility(std::uint32_t value) { m_Mobility = value; }
        void SetLink(std::uint32_t value) { m_Link = value; }
        void SetStatus(std::uint32_t value) { m_Status = value; }

        bool operator==(const RhetoricalMarker&) const = default;

    private:
        std::uint32_t m_StartToken = 0;
        std::uint32_t m_EndToken = 0;
        std::uint32_t m_Mobility = 0;
        std::uint32_t m_Link = 0;
        std::uint32_t m_Status = 0;
    };

    // A clause-like unit. It is valid when a start, an end and a status or
    // link were given and the end is not before the start; open when any of
    // the three was given.
    class ClauseLikeUnit {
    public:
        ClauseLikeUnit() = default;
        ClauseLikeUnit(std::uint32_t startToken, std::uint32_t endToken, std::uint32_t status, std::uint32_t link,
                       std::uint32_t anaphore)
            : m_StartToken(startToken), m_EndToken(endToken), m_Status(status), m_Link(link), m_Anaphore(anaphore)
        {
        }

        std::uint32_t GetStartToken() const { return m_StartToken; }
        std::uint32_t GetEndToken() const { return m_EndToken; }
        std::uint32_t GetStatus() const { return m_Status; }
        std::uint32_t GetLink() const { return m_Link; }
        std::uint32_t GetAnaphore() const { return m_Anaphore; }
        void SetStartToken(std::uint32_t value)
        {
            m_StartToken = value;
            m_StartSet = true;
        }
        void SetEndToken(std::uint32_t value)
        {
            m_EndToken = value;
            m_EndSet = true;
        }
        void SetStatus(std::uint32_t value)
        {
            m_Status = value;
            m_PropertiesSet = true;
        }
        void SetLink(std::uint32_t value)
        {
            m_Link = value;
            m_PropertiesSet = true;
        }
        // An anaphore of ANAPHORE_EARLY is never replaced.
        void SetAnaphore(std::uint32_t value)
        {
            if (m_Anaphore != ANAPHORE_EARLY)
                m_Anaphore = value;
        }
        bool IsValid() const { return m_StartSet && m_EndSet && m_PropertiesSet && m_EndToken >= m_StartToken; }
        bool IsOpen() const { return m_StartSet || m_EndSet || m_PropertiesSet; }
        void Clear() { *this = ClauseLikeUnit(); }

        // The five fields; the flags are not compared.
        bool operator==(const ClauseLikeUnit& other) const
        {
            return m_StartToken == other.m_StartToken && m_EndToken == other.m_EndToken &&
                   m_Status == other.m_Status && m_Link == other.m_Link && m_Anaphore == other.m_Anaphore;
        }

    private:
        std::uint32_t m_StartToken = 0;
        std::uint32_t m_EndToken = 0;
        std::uint32_t m_Status = 0;
        std::uint32_t m_Link = 0;
        std::uint32_t m_Anaphore = 0;
        bool m_StartSet = false;
        bool m_EndSet = false;
        bool m_PropertiesSet = false;
    };

    // Relative token index -> the marker covering it (one entry per token
    // of a marker, all holding the same record).
    using MarkerMap = std::map<std::uint32_t, RhetoricalMarker>;
    // Sentence number -> the sentence's units, in the order they were
    // completed.
    using ClauseMap = std::map<std::uint32_t, std::vector<ClauseLikeUnit>>;

    Rhetoric() = delete;

    static void DisambiguateRhetoricalMarkers(const TokenListWindow& window, const Context& context,
                                              MarkerMap& markers);
    static void CoherenceProcessing(const TokenListWindow& window, const Context& context, const MarkerMap& markers,
                                    ClauseMap& clauses);

private:
    class Parser;
};

} // namespace VorskLanguage::Quorin
