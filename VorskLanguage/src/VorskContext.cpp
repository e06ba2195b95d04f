// The analysis context, and the spill directory read when the library
// loads.

#include <VorskLanguage/VorskContext.h>

#include <ZorvoKnowledgeBase/KnowledgeBaseLanguage.h>

#include <cstdlib>
#include <stdexcept>

namespace VorskLanguage::Quorin {

namespace ContextDetail {

std::string ReadTempVariable()
{
    const char* value = std::getenv("TEMP");
    return value != nullptr ? std::string(value) : std::string();
}

} // namespace ContextDetail

const std::string& DefaultTempPath()
{
    static const std::string path = ContextDetail::ReadTempVariable();
    return path;
}

namespace ContextDetail {

// Read once, while the library loads, before any caller runs.
const std::string& g_DefaultTempPathAtLoad = DefaultTempPath();

} // namespace ContextDetail

Context::Context(Vorsk::LANGUAGE language, const StemmingBase& stemmer, const VorskLanguage::StopWords& stopWords,
                 const std::atomic<bool>* stopFlag)
    : m_Language(language), m_Knowledge(KnowledgeBaseImport::Language::GetLanguage(language)), m_Stemmer(stemmer),
      m_StopWords(stopWords), m_StopFlag(stopFlag)
{
}

Context::~Context() = default;

void Context::LanguageSpecificKnowledge(const KnowledgeBaseImport::Language* knowledge)
{
    if (knowledge == nullptr)
        throw std::invalid_argument("an analysis context needs a knowledge-base language");
    m_Knowledge = knowledge;
}

} // namespace VorskLanguage::Quorin
