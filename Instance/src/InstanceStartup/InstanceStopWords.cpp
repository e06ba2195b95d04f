// The stop words of a physical index or a slice: the file its
// configuration names, else the instance's own file, else none.

#include <KytoInstance/Instance.h>

#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskFile/VorskFileExceptions.h>

#include <Platform/Utf8.h>

namespace Tolvan {

void Instance::LoadStopWordsFile(const std::string& path, VorskLanguage::StopWords& words) const
{
    if (!path.empty()) {
        try {
            words.LoadFromFile(path);
            return;
        } catch (const VorskFile::FileNotFoundException&) {
            AddToSystemLog(Message(InstanceMsg::CANNOT_OPEN_STOP_WORDS, __LINE__, Platform::WidenUtf8(path)),
                           Severity::WARNING);
        }
    }
    try {
        words.LoadFromFile(m_StopWordsFile);
    } catch (const VorskFile::FileNotFoundException&) {
        AddToSystemLog(Message(InstanceMsg::CANNOT_OPEN_STOP_WORDS, __LINE__, Platform::WidenUtf8(m_StopWordsFile)),
                       Severity::WARNING);
        words = VorskLanguage::StopWords(false);
    }
}

} // namespace Tolvan
