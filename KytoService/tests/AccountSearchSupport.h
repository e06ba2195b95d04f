#pragma once
// What another account finds through a stand-alone instance: this test
// program run again under the account (setpriv, with the groups the
// account database gives it), whose child case (FileReadersAccount.Child)
// asks the instance for each word (code 4, collection "Docs" of physical
// index 3) and loads each document address given (code 1009), and prints
// what it was answered.

#include <VorskReadersTree.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KytoServiceNS::Testing::AccountSearch {

constexpr const char* CHILD_VARIABLE = "KYTO_ACCOUNT_SEARCH_CHILD";
constexpr const char* WORDS_VARIABLE = "KYTO_ACCOUNT_SEARCH_WORDS";
constexpr const char* ADDRESSES_VARIABLE = "KYTO_ACCOUNT_SEARCH_ADDRESSES";

// How the instance names an account: domain, backslash, user.
inline std::u16string AccountName(const std::string& account)
{
    const Platform::SidBytes sid = Platform::UserSid(Vorsk::Testing::SystemAccounts::Uid(account));
    const VorskSecurity::SecurityIDPtr user =
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
    return user->GetDomain() + u"\\" + user->GetName();
}

struct Answers {
    // word -> the addresses its query found
    std::map<std::string, std::set<std::string>> found;
    // document address ("mirror.slice.document") -> whether it loaded
    std::map<std::string, bool> loaded;
};

// What `account` is answered for `words` and the document `addresses` by
// the instance `instance`.
inline Answers SearchAs(const std::string& account, const std::string& instance, const std::vector<std::string>& words,
                        const std::vector<std::string>& addresses = {})
{
    std::string wordList, addressList;
    for (const std::string& word : words)
        wordList += word + " ";
    for (const std::string& address : addresses)
        addressList += address + " ";
    std::string self(PATH_MAX, '\0');
    self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
    ::setenv(CHILD_VARIABLE, instance.c_str(), 1);
    ::setenv(WORDS_VARIABLE, wordList.c_str(), 1);
    ::setenv(ADDRESSES_VARIABLE, addressList.c_str(), 1);
    const std::string output = Vorsk::Testing::ReadersTree::AsAccount(
        account, "'" + self + "' --gtest_filter=FileReadersAccount.Child 2>&1 | grep '^child: '");
    ::unsetenv(CHILD_VARIABLE);
    Answers answers;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        std::istringstream fields(line);
        std::string child, what, key, value;
        fields >> child >> what >> key;
        std::getline(fields >> std::ws, value);
        if (what == "found")
            answers.found[key].insert(value);
        else if (what == "loaded")
            answers.loaded[key] = value == "1";
    }
    return answers;
}

} // namespace KytoServiceNS::Testing::AccountSearch
