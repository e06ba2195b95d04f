// The mailboxes of an address field.

#include <VorskNetworkHelper/VorskAddressList.h>

#include <VorskNetworkHelper/VorskMailHeader.h>

#include <string>

namespace VorskNetwork {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// One mailbox being read: its words, and its address once "<...>" came.
struct Mailbox {
    std::string words;
    // The words run together: an address written without angle brackets
    // ("jane @ example.org" is jane@example.org).
    std::string compact;
    bool angle = false;
    std::string address;

    void AddWord(std::string_view word)
    {
        if (!words.empty())
            words.push_back(' ');
        words.append(word);
        compact.append(word);
    }
    bool Empty() const { return words.empty() && !angle; }
};

// The address inside angle brackets, without an obsolete route ("@a,@b:").
std::string AngleAddress(std::string_view text)
{
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start != std::string_view::npos && text[start] == '@') {
        const std::size_t colon = text.find(':', start);
        start = colon == std::string_view::npos ? start : colon + 1;
    }
    std::string address;
    for (std::size_t i = start; i < text.size() && start != std::string_view::npos; ++i)
        if (!IsSpace(text[i]))
            address.push_back(text[i]);
    return address;
}

} // namespace

std::vector<EmailAddress> ParseAddressList(std::string_view value)
{
    std::vector<EmailAddress> addresses;
    Mailbox mailbox;
    bool inGroup = false;
    std::string groupName;
    std::size_t groupSize = 0;

    const auto finishMailbox = [&] {
        if (!mailbox.Empty()) {
            if (mailbox.angle)
                addresses.emplace_back(MailHeader::DecodeText(mailbox.words), mailbox.address);
            else
                addresses.emplace_back(std::string(),
                                       mailbox.compact.find('@') != std::string::npos ? mailbox.compact : mailbox.words);
            ++groupSize;
        }
        mailbox = Mailbox();
    };
    const auto finishGroup = [&] {
        finishMailbox();
        if (inGroup && groupSize == 0)
            addresses.emplace_back(groupName, std::string());
        inGroup = false;
    };

    for (std::size_t i = 0; i < value.size();) {
        const char c = value[i];
        if (IsSpace(c)) {
            ++i;
        } else if (c == '(') {
            // A comment, nested, with quoted pairs: left out.
            int depth = 0;
            for (; i < value.size(); ++i) {
                if (value[i] == '\\')
                    ++i;
                else if (value[i] == '(')
                    ++depth;
                else if (value[i] == ')' && --depth == 0)
                    break;
            }
            ++i;
        } else if (c == '"') {
            std::string word;
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                word.push_back(value[i]);
            }
            ++i;
            mailbox.AddWord(word);
        } else if (c == '<') {
            const std::size_t end = value.find('>', i);
            const std::size_t stop = end == std::string_view::npos ? value.size() : end;
            mailbox.angle = true;
            mailbox.address = AngleAddress(value.substr(i + 1, stop - i - 1));
            i = stop + 1;
        } else if (c == ',') {
            finishMailbox();
            ++i;
        } else if (c == ':' && !inGroup && !mailbox.angle) {
            inGroup = true;
            groupName = MailHeader::DecodeText(mailbox.words);
            groupSize = 0;
            mailbox = Mailbox();
            ++i;
        } else if (c == ';') {
            // Ends a group; a stray one ends a mailbox.
            if (inGroup)
                finishGroup();
            else
                finishMailbox();
            ++i;
        } else if (c == '>' || c == ')') {
            ++i;
        } else {
            constexpr std::string_view SPECIALS = "()\"<>,;:";
            std::size_t end = i;
            while (end < value.size() && !IsSpace(value[end]) && SPECIALS.find(value[end]) == std::string_view::npos)
                ++end;
            // A colon inside a word that begins no group (an address such
            // as "a:b@c") stays in the word.
            if (end == i)
                ++end;
            mailbox.AddWord(value.substr(i, end - i));
            i = end;
        }
    }
    finishGroup();
    return addresses;
}

} // namespace VorskNetwork
