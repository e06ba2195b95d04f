#pragma once
// Raising the thesaurus messages of the library's catalogue.

#include <VorskLanguage/VorskThesaurus.h>

#include <VorskLanguage/VorskLanguageMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>

#include <cstdint>

namespace VorskLanguage::ThesaurusDetail {

// Throws ThesaurusException with the message `id`, its source position
// (the context file "VorskThesaurus" and `line`) and parameters.
template <class... Params>
[[noreturn]] void Raise(std::int32_t id, std::int32_t line, const Params&... params)
{
    throw ThesaurusException(Vorsk::MakeMessage(LanguageMessages::MODULE, id, "VorskThesaurus", line, params...));
}

} // namespace VorskLanguage::ThesaurusDetail
