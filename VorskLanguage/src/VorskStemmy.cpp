// The two suffix-table stemmers: one engine, two tables.

#include <VorskLanguage/VorskStemmy.h>
#include <VorskLanguage/VorskStemmyImpl.h>

namespace VorskLanguage {

void Stemmy300::StemWord(const std::u16string& in, std::u16string& out) const
{
    StemmyImpl::StemWord(in, Language::STEMMY_300, out);
}

void Stemmy301::StemWord(const std::u16string& in, std::u16string& out) const
{
    StemmyImpl::StemWord(in, Language::STEMMY_301, out);
}

} // namespace VorskLanguage
