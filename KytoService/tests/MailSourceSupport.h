#pragma once
// The mail source of a stand-alone instance's end-to-end tests: source 1 of
// collection 1 of physical index 3 ("Mail"), crawling the given stores of
// the profile named in MAPIProfileName with index security, every mapi://
// address allowed.

#include "StandaloneInstance.h"

#include <string>
#include <vector>

namespace KytoServiceNS::Testing {

inline const std::u16string MAIL_SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";

// Creates the index with its source over the stores (their display names),
// the collection allowed to `allowed` when it is not empty; "no error" or
// the failure.
inline std::string AddMailSource(Tolvan::Testing::StandaloneInstance& instance, const std::vector<std::u16string>& stores,
                                 const std::u16string& allowed = {})
{
    using Tolvan::Testing::NewSection;
    if (const std::string answer = instance.SetGlobalValues({{u"MAPIProfileName", u"Mail"}}); answer != "no error")
        return answer;
    NewSection index = instance.PhysicalIndex(3, u"Mail");
    NewSection& collection = index.Sections[1].Sections[0];
    if (!allowed.empty())
        for (auto& [name, value] : collection.Values)
            if (name == u"AllowedUsers")
                value = allowed;
    NewSection addresses{u"StartingAddresses", u"", {}, {}};
    for (const std::u16string& store : stores)
        addresses.Sections.push_back({std::u16string(1, static_cast<char16_t>(u'1' + addresses.Sections.size())),
                                      u"StartingAddress",
                                      {{u"Address", u"mapi://" + store}},
                                      {}});
    collection.Sections[0].Sections.push_back(
        {u"1",
         u"Source",
         {{u"Name", u"Mail"}, {u"SchemeType", u"exchange"}, {u"CaseSensitive", u"false"}, {u"IndexSecurity", u"true"}},
         {addresses,
          {u"AddressPatterns",
           u"",
           {},
           {{u"1", u"AddressPattern", {{u"Expression", u"mapi://*"}, {u"Allowed", u"true"}}, {}}}},
          {u"DocumentTypes", u"", {}, {}},
          {u"Fields", u"", {}, {}}}});
    Tolvan::RequestChangeConfig request;
    Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes", index);
    return instance.Change(request);
}

} // namespace KytoServiceNS::Testing
