#pragma once
// RobotsParser: the rules of a site's robots text, read once, then asked
// whether an agent may fetch an address.
//
// Three fields are understood, "User-agent", "Allow" and "Disallow"; field
// names are matched without regard to ASCII case and every other field is
// ignored. Consecutive User-agent lines open a group whose agents all take
// the Allow and Disallow lines that follow; the first rule line closes the
// list of agents, and a rule line with an empty value adds no rule. Rules
// before the first User-agent line belong to no group.
//
// A question gathers every group naming the agent (whole name, ASCII case
// ignored) and merges their rules; without one, every group named "*",
// merged; without either, everything is allowed. Of the gathered rules
// that match the path (see RobotsRule: "*" wildcards, a final "$", bytes
// compared exactly), the one with the most bytes decides; an Allow and a
// Disallow of equal size: Allow wins; no match: allowed. "/robots.txt"
// itself is always allowed. The query takes no part, and an empty path is
// tested as "/".
//
// Only the first 500 KiB (512,000 bytes) of the text are read; a line cut
// by that limit is dropped.
//
// Percent escapes of a rule are decoded when it is read, as the
// parsed address's path holds its escapes decoded: "Disallow: /a%20b"
// keeps the crawler out of "/a b". A path is tested as the bytes its
// characters stand for: a character below U+0100 (a decoded escape is one)
// as its own byte, a wider one as its UTF-8 bytes. The robots text itself
// is taken as bytes; agent names are compared in Windows-1252.
//
// Complete when constructed and unchanged afterwards: any number of
// threads may ask one parser at once.

#include <VorskNetworkHelper/VorskRobotsRule.h>

#include <cstddef>
#include <string>
#include <vector>

namespace VorskNetwork {

class URI;

class RobotsParser {
public:
    // The bytes of the text that are read; the rest is ignored.
    static constexpr std::size_t MAX_TEXT_SIZE = 512000;

    // Parses the robots text (the file's bytes); no input fails.
    explicit RobotsParser(const std::string& text);
    virtual ~RobotsParser();

    bool IsDownloadable(const std::string& agent, const URI& uri) const;
    // The agent name is converted to Windows-1252 first.
    bool IsDownloadable(const std::u16string& agent, const URI& uri) const;

private:
    // The agents of one group and the rules that follow them.
    struct Group {
        std::vector<std::string> agents;
        std::vector<RobotsRule> rules;
    };

    void Parse(const std::string& text);
    // The next line from `position`, without its comment, cleaned; the
    // position moves past its LF, or becomes npos at the end of the text.
    void ReadLine(const std::string& text, std::size_t& position, std::string& line) const;
    // The cleaned text before, respectively after, the first ':' (empty
    // without one).
    void ExtractHeader(const std::string& line, std::string& header) const;
    void ExtractValue(const std::string& line, std::string& value) const;

    std::vector<Group> m_Groups;
};

} // namespace VorskNetwork
