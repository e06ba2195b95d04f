// The post-conversion step of the pipeline: the script objects over the
// converted document, the script run, its verdict, and the changes it made.

#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>
#include <ZorvoConverters/ZorvoSummaryStep.h>

#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include "ZorvoRewind.h"

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappers.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCOM/VorskCOMMutex.h>
#include <VorskCOMHelper/VorskActiveScript.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>
#include <VorskCOMHelper/VorskSafeArray.h>
#include <VorskCharset/VorskConvert.h>

#include <Platform/ComSafeArray.h>
#include <Platform/ComString.h>
#include <Platform/ComVariant.h>

#include <new>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

namespace Wrappers = COMZorvoConvertersWrappersNS;

// The names scripts know the objects by.
const std::u16string POST_CONVERSION_ITEM = u"PostConversion";
const std::u16string DOCUMENT_INFO_ITEM = u"DocumentInfo";
const std::u16string MUTEX_ITEM = u"Mutex";
// What follows each sentence when a script's sentences become the summary.
const std::u16string SUMMARY_SENTENCE_SEPARATOR = u"\n\n";
constexpr std::size_t SUMMARY_RESERVE = 4096;

// A BSTR a getter handed over, freed at the end of the scope.
class ReceivedText {
public:
    ReceivedText() = default;
    ~ReceivedText() { Platform::SysFreeString(m_Text); }
    ReceivedText(const ReceivedText&) = delete;
    ReceivedText& operator=(const ReceivedText&) = delete;

    Platform::BSTR* Out() { return &m_Text; }
    std::u16string Text() const
    {
        return m_Text == nullptr ? std::u16string() : std::u16string(m_Text, Platform::SysStringLen(m_Text));
    }

private:
    Platform::BSTR m_Text = nullptr;
};

// A VARIANT a getter filled, cleared at the end of the scope.
class ReceivedVariant {
public:
    ReceivedVariant() { Platform::VariantInit(&m_Value); }
    ~ReceivedVariant() { Platform::VariantClear(&m_Value); }
    ReceivedVariant(const ReceivedVariant&) = delete;
    ReceivedVariant& operator=(const ReceivedVariant&) = delete;

    Platform::VARIANT* Out() { return &m_Value; }
    const Platform::VARIANT& Value() const { return m_Value; }

private:
    Platform::VARIANT m_Value;
};

// The strings of a list-valued property (sentences, concepts); false when
// the getter failed or the value is no list.
template <class Getter>
bool ReadList(Getter getter, std::vector<std::u16string>& list)
{
    ReceivedVariant value;
    if (Platform::FAILED(getter(value.Out())))
        return false;
    return Platform::SUCCEEDED(VorskCOM::SetWStringVFromVariant(value.Value(), list));
}

std::u16string WideName(const std::string& name)
{
    std::u16string wide;
    VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_UTF8, name, wide);
    return wide;
}

std::string NarrowName(const std::u16string& name)
{
    std::string narrow;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, name, narrow);
    return narrow;
}

} // namespace

void BaseConverter::DoPostConversion(OutputDevice& output, const ConvertParams& params) const
{
    const VorskCOM::ScriptFile& script = params.PostConversionScript;
    if (!script.IsValid())
        return;
    Vorsk::SmartPtr<Wrappers::IPostConversion> post;
    Vorsk::SmartPtr<Wrappers::IDocumentInfo> info;
    PreparePostConversion(output, post, info);
    const Vorsk::SmartPtr<VorskCOM::IVorskMutex> mutex = VorskCOM::CreateCOMMutex();
    if (mutex.IsNull())
        throw std::bad_alloc();
    const VorskCOM::ActiveScript::NamedItems items{
        {POST_CONVERSION_ITEM, Vorsk::SmartPtr<Platform::IDispatch>(post.Get())},
        {DOCUMENT_INFO_ITEM, Vorsk::SmartPtr<Platform::IDispatch>(info.Get())},
        {MUTEX_ITEM, Vorsk::SmartPtr<Platform::IDispatch>(mutex.Get())},
    };
    try {
        VorskCOM::ActiveScript host(script.GetLanguage());
        host.Execute(script.GetCode(), items);
    } catch (const VorskCOM::ActiveScript::Exception& error) {
        if (error.What().empty())
            throw InvalidPostConversionException(
                VORSK_MESSAGE(Messages::MODULE, Messages::POST_SCRIPT_ERROR, script.GetPath()));
        throw InvalidPostConversionException(VORSK_MESSAGE(Messages::MODULE, Messages::POST_SCRIPT_ERROR_AT,
                                                           script.GetPath(), error.What(), error.Line(),
                                                           error.Column()));
    } catch (const VorskCOM::ActiveScriptsException& error) {
        if (error.What().empty())
            throw InvalidPostConversionException(
                VORSK_MESSAGE(Messages::MODULE, Messages::POST_SCRIPT_ERROR, script.GetPath()));
        throw InvalidPostConversionException(
            VORSK_MESSAGE(Messages::MODULE, Messages::POST_SCRIPT_ERROR_TEXT, script.GetPath(), error.What()));
    }

    Platform::VARIANT_BOOL accepted = Platform::VARIANT_FALSE;
    if (Platform::FAILED(info->get_Accepted(&accepted)) || accepted != Platform::VARIANT_TRUE)
        throw RejectedPostConversionException(
            VORSK_MESSAGE(Messages::MODULE, Messages::POST_CONVERSION_REJECTED));
    ApplyDocumentInfoChanges(info, params);
}

void BaseConverter::PreparePostConversion(OutputDevice& output, Vorsk::SmartPtr<Wrappers::IPostConversion>& post,
                                          Vorsk::SmartPtr<Wrappers::IDocumentInfo>& info) const
{
    const DocumentInfo& document = *output.GetDocumentInfo();
    std::vector<std::u16string> sentences;
    sentences.reserve(document.SummarySentences().size());
    for (const auto& sentence : document.SummarySentences())
        sentences.push_back(sentence->Sentence());
    Wrappers::DocumentFields fields;
    for (auto field = document.FieldBegin(); field != document.FieldEnd(); ++field)
        fields[WideName(field->first)] = field->second;
    info = Wrappers::CreateDocumentInfoSP(document.URI(), document.Title(), document.Author(), document.Date(),
                                          document.Collection(), document.Source(), sentences,
                                          document.Concepts(), fields);

    Vorsk::BinaryStreamBuf* text = nullptr;
    if (output.HasTextData()) {
        text = output.TextData();
        RewindBuffer(*text);
    }
    post = Wrappers::CreatePostConversionSP(text, m_TemporaryPath);
    if (info.IsNull() || post.IsNull())
        throw std::bad_alloc();
}

void BaseConverter::ApplyDocumentInfoChanges(const Vorsk::SmartPtr<Wrappers::IDocumentInfo>& changed,
                                             const ConvertParams& params) const
{
    std::int32_t flags = 0;
    if (Platform::FAILED(changed->get_ModifiedFlags(&flags)) || flags == 0)
        return;
    DocumentInfo& info = *params.Output.GetDocumentInfo();

    if ((flags & Wrappers::MODIFIED_TITLE) != 0) {
        ReceivedText title;
        if (Platform::SUCCEEDED(changed->get_Title(title.Out())))
            info.Title(title.Text());
    }
    if ((flags & Wrappers::MODIFIED_AUTHOR) != 0) {
        ReceivedText author;
        if (Platform::SUCCEEDED(changed->get_Author(author.Out())))
            info.Author(author.Text());
    }
    if ((flags & Wrappers::MODIFIED_DATE) != 0) {
        Platform::DATE date = 0;
        if (Platform::SUCCEEDED(changed->get_Date(&date)))
            info.Date(Vorsk::DateTime(date));
    }
    if ((flags & Wrappers::MODIFIED_SUMMARY_SENTENCES) != 0) {
        std::vector<std::u16string> sentences;
        if (ReadList([&](Platform::VARIANT* value) { return changed->get_SummarySentences(value); }, sentences)) {
            std::u16string summary;
            summary.reserve(SUMMARY_RESERVE);
            for (const std::u16string& sentence : sentences)
                summary += sentence + SUMMARY_SENTENCE_SEPARATOR;
            info.Summary(summary);
            info.m_SummarySentences.clear();
            ExcerptSummary(info.Summary(), params.StemmingType, info.m_SummarySentences, params.StopFlag);
        }
    }
    if ((flags & Wrappers::MODIFIED_CONCEPTS) != 0) {
        std::vector<std::u16string> concepts;
        if (ReadList([&](Platform::VARIANT* value) { return changed->get_Concepts(value); }, concepts))
            info.m_Concepts = std::move(concepts);
    }
    if ((flags & Wrappers::MODIFIED_FIELDS) != 0) {
        Platform::SAFEARRAY* names = nullptr;
        if (Platform::SUCCEEDED(changed->get_FieldNames(&names))) {
            std::vector<std::u16string> nameList;
            try {
                VorskCOM::BSTRSafeArray::ConvertToVector(names, nameList);
            } catch (...) {
                Platform::SafeArrayDestroy(names);
                throw;
            }
            Platform::SafeArrayDestroy(names);
            info.FieldClear();
            for (const std::u16string& name : nameList) {
                ReceivedVariant value;
                Platform::BSTR wideName =
                    Platform::SysAllocStringLen(name.data(), static_cast<std::uint32_t>(name.size()));
                const Platform::HRESULT read = changed->get_Field(wideName, value.Out());
                Platform::SysFreeString(wideName);
                if (Platform::FAILED(read))
                    continue;
                std::string narrow = NarrowName(name);
                Vorsk::StripLeadingBlanks(narrow);
                Vorsk::StripTrailingBlanks(narrow);
                if (!narrow.empty())
                    info.Field(narrow, Vorsk::Variant(value.Value()));
            }
        }
    }
}

} // namespace ZorvoConvertersNS
