// Requests 33 and 34: an administrator reads and replaces the thesaurus of
// a physical index, as the XML text of its file.
//
// Code 33 reads the file (not the table the queries expand with) and makes
// a missing one empty; a file that exists but cannot be read is reported
// and left alone. Code 34 loads the text into a new thesaurus before it
// touches anything: a text that does not load is refused, and the file and
// the index's thesaurus stay as they were. A text that loads replaces the
// file whole (a crash leaves the old file or the new one) and then the
// index's entry of the thesaurus table, at once used by queries.
//
// Code 33 holds the state lock for reading. Code 34's route holds it only
// for the checks: its work takes the handler's own lock first, so that
// saves run one at a time, then the state lock for reading while the
// configuration is read and the file written, and for writing only while
// the table's entry is swapped. Both look the physical index up inside
// their guarded work: an index the configuration does not hold answers the
// configuration's error, and the connection goes on.

#include "../Instance/InstanceRequestFrame.h"
#include "../InstanceIndexComponents/ThesaurusFiles.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskConfig/VorskXMLConfigFile.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskPath.h>
#include <VorskLanguage/VorskThesaurus.h>

#include <VorskBase/VorskMessageInfo.h>

#include <Platform/Utf8.h>

namespace Tolvan {

namespace {
namespace ThesaurusRequests {

constexpr char THESAURUS_CONTEXT[] = "Instance\\src\\InstanceSystemHandler";

using ConstSectionPtr = VorskConfig::XMLConfig::ConstSectionPtr;

Vorsk::SmartPtr<Vorsk::MessageInfo> EmptyOrInvalidPath(std::int32_t line)
{
    return Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::INVALID_THESAURUS_PATH, THESAURUS_CONTEXT, line);
}

Vorsk::SmartPtr<Vorsk::MessageInfo> InvalidThesaurus(const std::string& path, std::int32_t line)
{
    return Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::INVALID_THESAURUS, THESAURUS_CONTEXT, line,
                              Platform::WidenUtf8(path));
}

// What a request reads of its physical index's section; the section's
// absence raises the configuration's error.
struct IndexThesaurus {
    std::string Path;
    VorskLanguage::Language::StemmingType Stemming;
    bool ExpandFields;
};

IndexThesaurus ReadIndexThesaurus(const VorskConfig::XMLConfig& config, std::uint16_t physicalIndexId)
{
    const ConstSectionPtr index = config.GetConstSection(ConfigHelpers::PhysicalIndexPath(physicalIndexId));
    return {index->GetConstValue(ConfigHelpers::THESAURUS_PATH)->AsString(),
            ConfigHelpers::StringToStemmingType(index->GetConstValue(ConfigHelpers::STEMMING_TYPE_NAME)->AsWString()),
            index->GetConstValue(ConfigHelpers::THESAURUS_EXPAND_FIELDS)->AsBool()};
}

} // namespace ThesaurusRequests
} // namespace

void Instance::HandleLoadThesaurus(Pipe& pipe, Stream& stream)
{
    using namespace ThesaurusRequests;
    ServeRequest<RequestLoadThesaurus, ResultLoadThesaurus>(
        pipe, stream, InstanceMessages::LoadThesaurus,
        [this](const RequestLoadThesaurus& request, ResultLoadThesaurus& result) {
            const IndexThesaurus index = ReadIndexThesaurus(*m_Config, request.PhysicalIndexID());
            if (index.Path.empty()) {
                SetFailure(result, EmptyOrInvalidPath(__LINE__));
                return;
            }
            result.StemmingType(index.Stemming);
            ThesaurusFiles::FinishInterruptedReplacement(index.Path);
            try {
                const VorskLanguage::ThesaurusPtr thesaurus(new VorskLanguage::Thesaurus(index.Path, index.Stemming));
                std::string xml;
                thesaurus->SaveToXML(xml);
                result.ThesaurusAsXML(xml);
            } catch (const VorskLanguage::ThesaurusException&) {
                SetFailure(result, InvalidThesaurus(index.Path, __LINE__));
            } catch (const VorskFile::FileException&) {
                // Only a missing file is made, empty; one that is there but
                // cannot be read keeps its content.
                if (VorskFile::PathT<char>(index.Path).Exists()) {
                    SetFailure(result, EmptyOrInvalidPath(__LINE__));
                    return;
                }
                try {
                    ThesaurusFiles::CreateEmptyThesaurusFile(index.Path);
                } catch (const VorskFile::FileException&) {
                    SetFailure(result, EmptyOrInvalidPath(__LINE__));
                }
            } catch (const Vorsk::Exception&) {
                SetFailure(result, InvalidThesaurus(index.Path, __LINE__));
            }
        });
}

void Instance::HandleSaveThesaurus(Pipe& pipe, Stream& stream)
{
    // The route held the state lock for the checks alone.
    ServeRequest<RequestSaveThesaurus, ResultDefaultCommand>(
        pipe, stream, InstanceMessages::SaveThesaurus,
        [this](const RequestSaveThesaurus& request, ResultDefaultCommand& result) { SaveThesaurus(request, result); });
}

void Instance::SaveThesaurus(const RequestSaveThesaurus& request, ResultDefaultCommand& result)
{
    using namespace ThesaurusRequests;
    const std::lock_guard<std::mutex> saving(m_ThesaurusSaveLock);
    VorskThread::ReadLockScope state(m_StateLock);
    const IndexThesaurus index = ReadIndexThesaurus(*m_Config, request.PhysicalIndexID());
    if (index.Path.empty()) {
        SetFailure(result, EmptyOrInvalidPath(__LINE__));
        return;
    }

    // Nothing changes for a text that is no thesaurus.
    const VorskLanguage::ThesaurusPtr thesaurus(new VorskLanguage::Thesaurus(index.Stemming));
    try {
        thesaurus->LoadFromXMLString(request.ThesaurusAsXML());
    } catch (const Vorsk::Exception&) {
        SetFailure(result, InvalidThesaurus(index.Path, __LINE__));
        return;
    }
    int error = 0;
    if (!ThesaurusFiles::ReplaceThesaurusFile(index.Path, request.ThesaurusAsXML(), error)) {
        SetFailure(result, EmptyOrInvalidPath(__LINE__));
        return;
    }

    // The write hold sets this thread's read hold aside while it waits, so
    // a configuration change may run in between: the entry is replaced only
    // while the index still reads its thesaurus from this file. A change
    // that gave it another file installed that one's thesaurus itself.
    VorskThread::WriteLockScope replacing(m_StateLock);
    const std::u16string path = ConfigHelpers::PhysicalIndexPath(request.PhysicalIndexID());
    if (!m_Config->SectionExists(path) ||
        m_Config->GetConstSection(path)->GetConstValue(ConfigHelpers::THESAURUS_PATH)->AsString() != index.Path)
        return;
    const auto entry = m_Thesauri.find(request.PhysicalIndexID());
    if (entry != m_Thesauri.end())
        entry->second.Thesaurus = thesaurus;
    else
        m_Thesauri.emplace(request.PhysicalIndexID(), ThesaurusEntry{thesaurus, index.ExpandFields});
}

} // namespace Tolvan
