#include <VorskNetworkHelper/VorskEmailAddress.h>

namespace VorskNetwork {

namespace {

bool IsAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

void TrimAsciiSpace(std::string& text)
{
    std::size_t end = text.size();
    while (end > 0 && IsAsciiSpace(text[end - 1]))
        --end;
    std::size_t start = 0;
    while (start < end && IsAsciiSpace(text[start]))
        ++start;
    text = text.substr(start, end - start);
}

// Removes the backslashes of quoted pairs: "\x" stands for "x".
std::string Unescaped(const std::string& text)
{
    std::string result;
    result.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size())
            ++i;
        result.push_back(text[i]);
    }
    return result;
}

} // namespace

EmailAddress::EmailAddress(const std::string& text)
{
    std::string work = text;
    GetAddress(work);
    GetName(work);
}

bool EmailAddress::IsValidForAddress(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
           c == '-';
}

void EmailAddress::GetAddress(std::string& text)
{
    const std::size_t at = text.rfind('@');
    if (at == std::string::npos)
        return;
    std::size_t start = at;
    while (start > 0 && IsValidForAddress(text[start - 1]))
        --start;
    std::size_t end = at + 1;
    while (end < text.size() && IsValidForAddress(text[end]))
        ++end;
    m_Address = text.substr(start, end - start);
    // The angle brackets around the address go with it.
    if (start > 0 && text[start - 1] == '<')
        --start;
    if (end < text.size() && text[end] == '>')
        ++end;
    text.erase(start, end - start);
    TrimAsciiSpace(text);
}

void EmailAddress::GetName(std::string& text)
{
    if (text.empty())
        return;
    // Shorter texts keep their brackets and quotes.
    if (text.size() >= 4) {
        const bool openingQuote = text.front() == '"';
        if (text.front() == '(' || openingQuote)
            text.erase(0, 1);
        const bool closingQuote = text.back() == '"';
        if (text.back() == ')' || closingQuote)
            text.pop_back();
        if (openingQuote && closingQuote)
            text = Unescaped(text);
    }
    m_Name = text;
}

std::string EmailAddress::FullEmail() const
{
    if (m_Address.empty())
        return std::string();
    std::string result;
    if (!m_Name.empty()) {
        result.push_back('"');
        for (const char c : m_Name) {
            if (c == '\r' || c == '\n' || c == '\0') {
                result.push_back(' ');
                continue;
            }
            if (c == '"' || c == '\\')
                result.push_back('\\');
            result.push_back(c);
        }
        result += "\" ";
    }
    result.push_back('<');
    result += m_Address;
    result.push_back('>');
    return result;
}

} // namespace VorskNetwork
