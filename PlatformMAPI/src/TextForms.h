#pragma once
// The two forms of text of the mail library: 8-bit text in Windows-1252
// and UTF-16.

#include <string>

namespace Platform::MailModel {

std::u16string WideFrom1252(const std::string& text);
std::string To1252(const std::u16string& text);

} // namespace Platform::MailModel
