/*
 * Turns the text of a robots.txt into groups of agent names and path rules, then answers whether
 * an agent may fetch an address. The constructor parses once and fills m_Groups; the queries only
 * read it. A query gathers the groups that name the agent, or else the wildcard groups, and lets
 * the most specific matching rule decide. With no group or no matching rule the answer is yes.
 */
#include <VorskNetworkHelper/VorskRobotsParser.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>

namespace VorskNetwork {

namespace {

constexpr std::string_view USER_AGENT = "user-agent";
constexpr std::string_view ALLOW = "allow";
constexpr std::string_view DISALLOW = "disallow";
constexpr std::string_view ROBOTS_PATH = "/robots.txt";
constexpr std::string_view ANY_AGENT = "*";

// Control white space to spaces, NUL dropped, runs of spaces collapsed, one
// space trimmed at each end.
std::string Cleaned(const std::string& text)
{
    std::string cleaned;
    Vorsk::BeautifyString(text, cleaned, true, true);
    return cleaned;
}

// The text up to the limit, without a line that the limit cuts.
std::string_view ReadablePart(const std::string& text)
{
    std::string_view readable(text);
    if (readable.size() <= RobotsParser::MAX_TEXT_SIZE)
        return readable;
    // The last line is whole if its feed is the last byte kept or the first byte dropped. A cut
    // line must go, since a shorter path is a broader rule: "/private" cut to "/pri" would also
    // match "/prices".
    const bool lineEndsAtLimit =
        text[RobotsParser::MAX_TEXT_SIZE - 1] == '\n' || text[RobotsParser::MAX_TEXT_SIZE] == '\n';
    readable = readable.substr(0, RobotsParser::MAX_TEXT_SIZE);
    if (!lineEndsAtLimit) {
        const std::size_t lastFeed = readable.rfind('\n');
        readable = readable.substr(0, lastFeed == std::string_view::npos ? 0 : lastFeed + 1);
    }
    return readable;
}

// The bytes that a path's characters stand for, comparable with a decoded
// Disallow value. A parsed address holds each decoded escape as one
// character below U+0100, which is its byte; a character above that
// (written unescaped in the address) gives its UTF-8 bytes, the form in
// which robots texts escape such characters.
std::string PathBytes(const std::u16string& path)
{
    std::string bytes;
    bytes.reserve(path.size());
    std::u16string wide;
    for (std::size_t i = 0; i < path.size(); ++i) {
        if (path[i] < 0x100) {
            bytes.push_back(static_cast<char>(path[i]));
            continue;
        }
        // A run of wider characters, surrogate pairs kept together.
        std::size_t end = i;
        while (end < path.size() && path[end] >= 0x100)
            ++end;
        wide.assign(path, i, end - i);
        std::string utf8;
        VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, wide, utf8);
        bytes.append(utf8);
        i = end - 1;
    }
    return bytes;
}

} // namespace

RobotsParser::RobotsParser(const std::string& text) { Parse(text); }

RobotsParser::~RobotsParser() = default;

void RobotsParser::ReadLine(const std::string& text, std::size_t& position, std::string& line) const
{
    line.clear();
    // npos tells Parse to stop. A text that ends in a feed gets one more call, which lands here
    // and yields an empty line.
    if (position >= text.size()) {
        position = std::string::npos;
        return;
    }
    const std::size_t feed = text.find('\n', position);
    std::string raw = text.substr(position, feed == std::string::npos ? std::string::npos : feed - position);
    position = feed == std::string::npos ? std::string::npos : feed + 1;
    // The comment goes before cleaning, so that the space in front of it is trimmed too.
    const std::size_t comment = raw.find('#');
    if (comment != std::string::npos)
        raw.erase(comment);
    line = Cleaned(raw);
}

void RobotsParser::ExtractHeader(const std::string& line, std::string& header) const
{
    const std::size_t colon = line.find(':');
    header = colon == std::string::npos ? std::string() : Cleaned(line.substr(0, colon));
}

// Splits at the first colon only, so "Disallow: /a:b" gives "/a:b".
void RobotsParser::ExtractValue(const std::string& line, std::string& value) const
{
    const std::size_t colon = line.find(':');
    value = colon == std::string::npos ? std::string() : Cleaned(line.substr(colon + 1));
}

void RobotsParser::Parse(const std::string& whole)
{
    const std::string text(ReadablePart(whole));
    Group group;
    // Stays true while agent lines follow each other, so they share one group: agents a and b, a
    // rule, then agent c give the groups {a, b} and {c}.
    bool collectingAgents = true;
    std::string line;
    std::string header;
    std::string value;
    const auto closeGroup = [&] {
        // Rules before the first agent name belong to nobody.
        if (!group.agents.empty())
            m_Groups.push_back(std::move(group));
        group = Group();
    };
    for (std::size_t position = 0; position != std::string::npos;) {
        ReadLine(text, position, line);
        if (line.empty())
            continue;
        ExtractHeader(line, header);
        if (Vorsk::NoCase::IsEqual(header, std::string(USER_AGENT))) {
            if (!collectingAgents) {
                closeGroup();
                collectingAgents = true;
            }
            ExtractValue(line, value);
            if (!value.empty())
                group.agents.push_back(value);
            continue;
        }
        // Other headers change nothing, so such a line between two agent names does not split
        // their group.
        const bool allow = Vorsk::NoCase::IsEqual(header, std::string(ALLOW));
        if (allow || Vorsk::NoCase::IsEqual(header, std::string(DISALLOW))) {
            // Even an empty rule line closes the list of agents.
            collectingAgents = false;
            ExtractValue(line, value);
            // An empty value would match every path as a prefix; if it were stored, an empty
            // Disallow could block the whole site instead of nothing.
            if (!value.empty())
                group.rules.emplace_back(value, allow);
        }
    }
    // The last group has no agent line after it to close it.
    closeGroup();
}

// Names must be equal apart from case: a group naming "bot" is not found for the agent "bot/1.0".
// Several groups for one agent are applied together.
bool RobotsParser::IsDownloadable(const std::string& agent, const URI& uri) const
{
    std::vector<const Group*> applying;
    for (const Group& group : m_Groups)
        for (const std::string& name : group.agents)
            if (Vorsk::NoCase::IsEqual(name, agent)) {
                applying.push_back(&group);
                break;
            }
    if (applying.empty())
        for (const Group& group : m_Groups)
            for (const std::string& name : group.agents)
                if (name == ANY_AGENT) {
                    applying.push_back(&group);
                    break;
                }
    if (applying.empty())
        return true;

    std::string path = PathBytes(uri.Path());
    if (path.empty())
        path.push_back('/');
    if (path == ROBOTS_PATH)
        return true;
    const RobotsRule* decisive = nullptr;
    for (const Group* group : applying)
        for (const RobotsRule& rule : group->rules) {
            // The higher specificity wins, and Allow wins a tie: for "/a/b/c", "Disallow: /a"
            // counts 2 and "Allow: /a/b" counts 4, so the fetch is allowed. Comparing first spares
            // the path scan for rules that could not win.
            const bool moreSpecific = decisive == nullptr || rule.Specificity() > decisive->Specificity() ||
                                      (rule.Specificity() == decisive->Specificity() && rule.IsAllow() &&
                                       !decisive->IsAllow());
            if (moreSpecific && rule.Matches(path))
                decisive = &rule;
        }
    return decisive == nullptr || decisive->IsAllow();
}

// Narrows the name to CP1252 and hands over to the byte-string overload, so both follow the same
// rules.
bool RobotsParser::IsDownloadable(const std::u16string& agent, const URI& uri) const
{
    std::string narrow;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_CP1252, agent, narrow);
    return IsDownloadable(narrow, uri);
}

} // namespace VorskNetwork
