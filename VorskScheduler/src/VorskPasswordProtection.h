#pragma once
// The protected form of the run-as passwords: AES-256-GCM under the key
// file "scheduler.key" of the state directory, as hexadecimal text of the
// 12-byte nonce, the cipher text (the password's UTF-16LE bytes) and the
// 16-byte tag.

#include <string>

namespace VorskSchedulerNS::PasswordProtection {

// A clear password, wiped when the scope ends.
struct ClearText {
    ClearText() = default;
    ~ClearText();
    ClearText(const ClearText&) = delete;
    ClearText& operator=(const ClearText&) = delete;
    std::u16string Text;
};

void PutStateDirectory(const std::string& directory);
std::string GetStateDirectory();

// The protected form; the key file is made when there is none.
// UserInfo::ProtectionException when the key cannot be had.
std::u16string Protect(const std::u16string& password);
// The password back; UserInfo::ProtectionException for a form this key
// did not make (or no key at all).
void Recover(const std::u16string& protectedText, std::u16string& password);

} // namespace VorskSchedulerNS::PasswordProtection
