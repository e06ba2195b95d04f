// Account lists of the configuration: the administrators, the
// impersonators and each collection's allowed and denied users.
//
// A list is entries joined by ";". People type accounts ("domain\user" or
// "user"); CheckUserDomain turns them into the checked form ("domain\user|",
// lower case); ConvertUserDomainToSID keeps the security identifier of each
// ("S-1-...", after "machine\" for an account of a machine), so that a
// renamed account keeps its rights; ConvertSIDToUserDomain shows them again
// as "domain\name|stored". The "|" separates what is shown from what is
// kept: an entry holding it between two non-empty parts (or starting with
// it) is no typed account, and only its last part is ever stored.

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskWindows/VorskNTNetwork.h>

#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>

#include <algorithm>
#include <string>
#include <vector>

namespace Tolvan {

namespace {

// Separates the shown name of an entry from its stored form.
constexpr char16_t ACCOUNT_BAR = u'|';

// One entry of a list: its parts between bars, and whether it is a typed
// (or checked) account rather than an entry that carries a stored form.
struct AccountEntry {
    std::vector<std::u16string> Parts;
    bool IsTyped = false;
};

AccountEntry ReadAccountEntry(const std::u16string& entry)
{
    AccountEntry read;
    read.Parts = ConfigHelpers::ReadList(entry, ACCOUNT_BAR);
    read.IsTyped = read.Parts.size() == 1 && entry.front() != ACCOUNT_BAR;
    return read;
}

// A user part that can name an account: not empty, not made of dots
// only, and free of the characters account names cannot hold.
bool IsUsableUserPart(const std::u16string& user)
{
    if (user.empty())
        return false;
    if (user.find_first_not_of(ConfigHelpers::DOT) == std::u16string::npos)
        return false;
    return user.find_first_of(ConfigHelpers::INVALID_USER_CHARACTERS) == std::u16string::npos;
}

// The entries sorted by UTF-16 code units, each once, joined by ";".
std::u16string JoinAccountEntries(std::vector<std::u16string> entries)
{
    std::sort(entries.begin(), entries.end());
    entries.erase(std::unique(entries.begin(), entries.end()), entries.end());
    std::u16string joined;
    for (const std::u16string& entry : entries) {
        if (!joined.empty())
            joined += ConfigHelpers::SEPARATOR;
        joined += entry;
    }
    return joined;
}

std::u16string TrimmedValueText(const VorskConfig::XMLConfig::SectionPtr& section, const std::u16string& valueName)
{
    std::u16string text = section->GetConstValue(valueName)->AsWString();
    Vorsk::StripBlanks(text);
    return text;
}

// Writes a rewritten list back, recording the change, only when its text
// changed: a list already in form records nothing.
void StoreAccountList(const VorskConfig::XMLConfig::SectionPtr& section, const std::u16string& valueName,
                      const std::u16string& before, const std::u16string& after)
{
    if (after != before)
        *section->GetValue(valueName) = after;
}

} // namespace

void ConfigHelpers::StringToUserDomain(const std::u16string& text, std::u16string& user, std::u16string& domain)
{
    std::u16string trimmed = text;
    Vorsk::StripBlanks(trimmed);
    const std::size_t first = trimmed.find(BACKSLASH);
    const std::size_t last = trimmed.rfind(BACKSLASH);
    if (first != last)
        ThrowConversion(InstanceMsg::INVALID_USER_DOMAIN, text, __LINE__);
    if (first == std::u16string::npos) {
        user = trimmed;
        domain.clear();
        return;
    }
    if (first == 0 || first + 1 == trimmed.size())
        ThrowConversion(InstanceMsg::INVALID_USER_DOMAIN, text, __LINE__);
    domain = trimmed.substr(0, first);
    user = trimmed.substr(first + 1);
    Vorsk::StripBlanks(user);
    Vorsk::StripBlanks(domain);
}

void ConfigHelpers::CheckUserDomain(const VorskConfig::XMLConfig::SectionPtr& section, const std::u16string& valueName,
                                    bool allowEmpty)
{
    const std::u16string text = TrimmedValueText(section, valueName);
    if (text.empty() && !allowEmpty)
        throw InvalidConfigException(
            Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::VALUE_EMPTY, MESSAGE_CONTEXT, __LINE__, valueName));

    std::vector<std::u16string> checked;
    for (const std::u16string& entry : ReadList(text, SEPARATOR.front())) {
        const AccountEntry read = ReadAccountEntry(entry);
        if (!read.IsTyped) {
            checked.push_back(entry);
            continue;
        }
        std::u16string user;
        std::u16string domain;
        StringToUserDomain(read.Parts.front(), user, domain);
        if (!IsUsableUserPart(user))
            continue;
        std::u16string form =
            domain.empty() ? Vorsk::ToLower(user) : Vorsk::ToLower(domain) + BACKSLASH + Vorsk::ToLower(user);
        checked.push_back(form + ACCOUNT_BAR);
    }
    StoreAccountList(section, valueName, text, JoinAccountEntries(std::move(checked)));
}

void ConfigHelpers::ConvertUserDomainToSID(const VorskConfig::XMLConfig::SectionPtr& section,
                                           const std::u16string& valueName)
{
    const std::u16string text = TrimmedValueText(section, valueName);

    std::vector<std::u16string> stored;
    for (const std::u16string& entry : ReadList(text, SEPARATOR.front())) {
        const AccountEntry read = ReadAccountEntry(entry);
        if (!read.IsTyped) {
            if (!read.Parts.empty())
                stored.push_back(read.Parts.back());
            continue;
        }
        const std::u16string& part = read.Parts.front();
        std::u16string user;
        std::u16string domain;
        try {
            StringToUserDomain(part, user, domain);
        } catch (const InvalidConversionException&) {
            throw InvalidConfigException(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::INVALID_USER_DOMAIN,
                                                            MESSAGE_CONTEXT, __LINE__, part));
        }
        if (!IsUsableUserPart(user))
            continue;

        // An account of a machine is asked of that machine; any other
        // qualified name is resolved whole by this computer, which answers
        // for the directory services it is joined to.
        const bool onMachine = !domain.empty() && VorskWindows::NTNetwork::GetDomainType(domain) ==
                                                      VorskWindows::NTNetwork::DOMAIN_TYPE_MACHINE;
        std::u16string system;
        std::u16string account;
        if (onMachine) {
            system = domain;
            account = user;
        } else {
            account = part;
            Vorsk::StripBlanks(account);
        }
        // An account named like its machine is that machine's account, not
        // the machine itself.
        if (Vorsk::WNoCase::IsEqual(system, account))
            account = system + BACKSLASH + account;

        VorskSecurity::SecurityIDPtr identifier;
        try {
            identifier = VorskSecurity::SecurityIDCache::CreateSecurityID(account, system);
        } catch (const VorskSecurity::SecurityInvalidUserOrGroup& error) {
            const Vorsk::SmartPtr<Vorsk::MessageInfo> message = Vorsk::MakeMessage(
                InstanceMsg::MODULE, InstanceMsg::INVALID_USER_DOMAIN, MESSAGE_CONTEXT, __LINE__, part);
            message->SetLastError(error.What());
            throw InvalidConfigException(message);
        }
        std::u16string form;
        identifier->AsString(form);
        const std::u16string& owner = identifier->GetDomain();
        if (!owner.empty() && (onMachine || identifier->GetType() == VorskSecurity::SecurityID::Alias))
            form = owner + BACKSLASH + form;
        stored.push_back(std::move(form));
    }
    StoreAccountList(section, valueName, text, JoinAccountEntries(std::move(stored)));
}

void ConfigHelpers::ConvertSIDToUserDomain(const std::u16string& storedList, std::u16string& displayList)
{
    std::vector<std::u16string> shown;
    for (const std::u16string& entry : ReadList(storedList, SEPARATOR.front())) {
        std::u16string identifierText;
        std::u16string machine;
        try {
            StringToUserDomain(entry, identifierText, machine);
        } catch (const InvalidConversionException&) {
            shown.push_back(entry);
            continue;
        }
        std::u16string shownDomain;
        std::u16string shownName;
        try {
            const VorskSecurity::SecurityIDPtr identifier =
                VorskSecurity::SecurityIDCache::CreateSecurityIDFromSIDAsString(identifierText, machine);
            shownDomain = Vorsk::ToLower(identifier->GetDomain());
            shownName = Vorsk::ToLower(identifier->GetName());
        } catch (const VorskSecurity::SecurityInvalidSID&) {
            shownDomain = Vorsk::ToLower(machine);
            shownName = Vorsk::ToLower(identifierText);
        }
        std::u16string display;
        if (!shownDomain.empty())
            display = shownDomain + BACKSLASH;
        display += shownName;
        display += ACCOUNT_BAR;
        if (!machine.empty())
            display += machine + BACKSLASH;
        display += identifierText;
        shown.push_back(std::move(display));
    }
    displayList = JoinAccountEntries(std::move(shown));
}

} // namespace Tolvan
