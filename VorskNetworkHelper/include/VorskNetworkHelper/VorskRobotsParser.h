#pragma once
// RobotsParser: the rules of a site's robots text, read once, then asked
// whether an agent may fetch an address.
//
// Only two fields are understood, "User-agent" and "Disallow"; field names
// are matched without regard to ASCII case and every other field is
// ignored. Consecutive User-agent lines open a group whose records all take
// the Disallow lines that follow; each agent name makes one record, in file
// order, and records are never merged. A question consults the first record
// of the agent's name (whole name, ASCII case ignored), else the first
// record named "*", else allows everything; only that one record's prefixes
// count. A prefix forbids the paths that begin with it, compared as bytes
// after ASCII lower-casing; the query takes no part, and an empty path is
// tested as "/".
//
// Percent escapes of a Disallow value are decoded when it is read, as the
// parsed address's path holds its escapes decoded: "Disallow: /a%20b"
// keeps the crawler out of "/a b". A path is tested as the bytes its
// characters stand for: a character below U+0100 (a decoded escape is one)
// as its own byte, a wider one as its UTF-8 bytes. The robots text itself
// is taken as bytes; agent names are compared in Windows-1252.
//
// Complete when constructed and unchanged afterwards: any number of
// threads may ask one parser at once.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>

#include <cstddef>
#include <string>
#include <vector>

namespace VorskNetwork {

class URI;

class VORSKNETWORKHELPER_EXPORT RobotsParser {
public:
    // Parses the robots text (the file's bytes); no input fails.
    explicit RobotsParser(const std::string& text);
    virtual ~RobotsParser();

    bool IsDownloadable(const std::string& agent, const URI& uri) const;
    // The agent name is converted to Windows-1252 first.
    bool IsDownloadable(const std::u16string& agent, const URI& uri) const;

private:
    struct Record {
        std::string agent;
        std::vector<std::string> disallowed;
    };

    void Parse(const std::string& text);
    // The next line from `position`, without its comment, cleaned; the
    // position moves past its LF, or becomes npos at the end of the text.
    void ReadLine(const std::string& text, std::size_t& position, std::string& line) const;
    // The cleaned text before, respectively after, the first ':' (empty
    // without one).
    void ExtractHeader(const std::string& line, std::string& header) const;
    void ExtractValue(const std::string& line, std::string& value) const;

    std::vector<Record> m_Records;
};

} // namespace VorskNetwork
