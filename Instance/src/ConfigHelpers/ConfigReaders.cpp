// The list readers and change kinds shared by the settings builders and
// the change requests.

#include <KytoInstance/ConfigHelpers.h>

#include <VorskBase/VorskString.h>

namespace Tolvan {

namespace {

// The non-empty pieces of `text` between `separator`s, in order.
template <class Char>
std::vector<std::basic_string<Char>> Pieces(const std::basic_string<Char>& text, Char separator)
{
    std::vector<std::basic_string<Char>> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::basic_string<Char>::npos)
            end = text.size();
        if (end > start)
            pieces.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

} // namespace

std::string ConfigHelpers::ConfigFilePath(const std::string& folder, const std::string& fileName)
{
    if (!folder.empty() && folder.back() == '/')
        return folder + fileName;
    return folder + '/' + fileName;
}

std::set<std::string> ConfigHelpers::ReadFieldList(const std::string& text)
{
    const std::vector<std::string> names = Pieces(Vorsk::ToLower(text), A_SEPARATOR[0]);
    return std::set<std::string>(names.begin(), names.end());
}

std::vector<std::u16string> ConfigHelpers::ReadList(const std::u16string& text, char16_t separator)
{
    return Pieces(text, separator);
}

std::vector<std::string> ConfigHelpers::ReadMailRecipients(const std::string& text)
{
    std::vector<std::string> recipients;
    for (std::string& address : Pieces(text, A_SEPARATOR[0])) {
        Vorsk::StripBlanks(address);
        if (!address.empty())
            recipients.push_back(std::move(address));
    }
    return recipients;
}

namespace {

// Level n is the word of row n - 1.
const std::u16string* const CHANGE_TYPE_WORDS[] = {
    &ConfigHelpers::CHANGE_TYPE_NONE,          &ConfigHelpers::CHANGE_TYPE_RECRAWL,
    &ConfigHelpers::CHANGE_TYPE_RECRAWLCOLLECTION, &ConfigHelpers::CHANGE_TYPE_RECRAWLMAPI,
    &ConfigHelpers::CHANGE_TYPE_RESTART,
};

} // namespace

std::int32_t ConfigHelpers::ChangeTypeLevel(const std::u16string& word)
{
    for (std::int32_t level = 5; level > 1; --level) {
        if (word == *CHANGE_TYPE_WORDS[level - 1])
            return level;
    }
    return 1;
}

std::u16string ConfigHelpers::ChangeTypeWord(std::int32_t level)
{
    if (level < 1 || level > 5)
        return std::u16string();
    return *CHANGE_TYPE_WORDS[level - 1];
}

} // namespace Tolvan
