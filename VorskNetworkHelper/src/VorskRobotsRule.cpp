#include <VorskNetworkHelper/VorskRobotsRule.h>
#include <VorskNetworkHelper/VorskURI.h>

namespace VorskNetwork {

namespace {

// The first place at or after `from` where `piece` occurs in `path`, or npos.
// A plain scan, so that its cost is counted: (piece + 1) x (path + 1) steps
// at most.
std::size_t Find(std::string_view path, std::string_view piece, std::size_t from, std::size_t& steps)
{
    if (path.size() < piece.size())
        return std::string_view::npos;
    for (std::size_t start = from; start + piece.size() <= path.size(); ++start) {
        ++steps;
        std::size_t i = 0;
        while (i < piece.size() && path[start + i] == piece[i]) {
            ++steps;
            ++i;
        }
        if (i == piece.size())
            return start;
    }
    return std::string_view::npos;
}

} // namespace

RobotsRule::RobotsRule(std::string_view value, bool allow) : m_Allow(allow)
{
    // The wildcards are read from the value as written, before any escape
    // is decoded, so that %2A and %24 stay literal bytes.
    if (!value.empty() && value.back() == '$') {
        m_Anchored = true;
        value.remove_suffix(1);
        ++m_Specificity;
    }
    for (std::size_t start = 0;;) {
        const std::size_t star = value.find('*', start);
        std::string piece(value.substr(start, star == std::string_view::npos ? std::string_view::npos : star - start));
        URI::ConvertEscapeToUnsafe(piece);
        m_Specificity += piece.size();
        m_Pieces.push_back(std::move(piece));
        if (star == std::string_view::npos)
            break;
        ++m_Specificity;
        start = star + 1;
    }
}

bool RobotsRule::Matches(std::string_view path, std::size_t* steps) const
{
    std::size_t counted = 0;
    bool matched = false;
    const std::string& first = m_Pieces.front();
    if (m_Pieces.size() == 1) {
        counted = first.size() + 1;
        matched = m_Anchored ? path == first : path.substr(0, first.size()) == first;
    } else if (Find(path.substr(0, first.size()), first, 0, counted) == 0) {
        std::size_t position = first.size();
        matched = true;
        for (std::size_t i = 1; i + 1 < m_Pieces.size() && matched; ++i) {
            const std::size_t found = Find(path, m_Pieces[i], position, counted);
            matched = found != std::string_view::npos;
            if (matched)
                position = found + m_Pieces[i].size();
        }
        if (matched) {
            const std::string& last = m_Pieces.back();
            if (m_Anchored)
                matched = path.size() >= position + last.size() &&
                          Find(path, last, path.size() - last.size(), counted) != std::string_view::npos;
            else
                matched = Find(path, last, position, counted) != std::string_view::npos;
        }
    }
    if (steps != nullptr)
        *steps += counted;
    return matched;
}

} // namespace VorskNetwork
