#pragma once
// ParseAddressList: the mailboxes of an address field (From, To, Cc, Bcc)
// as mail readers list them (RFC 5322 section 3.4).
//
// Mailboxes are separated by commas outside quotes, comments and angle
// brackets. A mailbox with an address in angle brackets takes the words
// before it as its display name (quoted strings unquoted, comments left out,
// words joined by one blank, encoded words decoded: VorskMailHeader.h); one
// without takes its words as its address and has no display name. A group
// ("Friends: a@b.org, c@d.org;") gives its members; a group without members
// ("undisclosed-recipients:;") gives one entry with the group's name as
// display name and no address. Empty entries are skipped. Names come out in
// UTF-8. Reading never fails.

#include <VorskNetworkHelper/VorskEmailAddress.h>

#include <string_view>
#include <vector>

namespace VorskNetwork {

std::vector<EmailAddress> ParseAddressList(std::string_view value);

} // namespace VorskNetwork
