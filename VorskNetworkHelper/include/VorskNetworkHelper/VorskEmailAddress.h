#pragma once
// EmailAddress: one mail address with its display name, read from the free
// text of an address header field or a setting ("Jane Doe" <jane@example.org>,
// jane@example.org (Jane Doe), a bare address...) and written back in one
// standard form.
//
// Reading never fails. The last "@" of the text decides: the address is the
// run of address characters (ASCII letters and digits, ".", "_", "-")
// around it, and whatever is left, trimmed of white space and of one pair of
// enclosing brackets or quotes when it has at least 4 characters, is the
// display name. A text without "@" has no address; a text with nothing
// usable around its "@" has the address "@". Inside a display name given in
// double quotes, a backslash escapes the character after it (as FullEmail
// writes it).
//
// A plain value: copies are independent; no virtual operations.

#include <string>
#include <utility>

namespace VorskNetwork {

class EmailAddress {
public:
    EmailAddress() = default;
    explicit EmailAddress(const std::string& text);
    // An address already cut into its parts (VorskAddressList.h).
    EmailAddress(std::string name, std::string address) : m_Name(std::move(name)), m_Address(std::move(address)) {}

    const std::string& Name() const { return m_Name; }
    const std::string& Address() const { return m_Address; }

    // The address in header form: empty without an address; otherwise
    // "<address>", preceded by the display name in double quotes and one
    // space when there is a name. Inside the quotes a double quote or a
    // backslash of the name is escaped with a backslash, and CR, LF and NUL
    // become spaces, so that a name can never end the quoted text or the
    // header line.
    std::string FullEmail() const;

    friend bool operator==(const EmailAddress&, const EmailAddress&) = default;

private:
    // Takes the address out of the work text.
    void GetAddress(std::string& text);
    // Takes the display name from what the address left.
    void GetName(std::string& text);
    static bool IsValidForAddress(char c);

    std::string m_Name;
    std::string m_Address;
};

} // namespace VorskNetwork
