#include <VorskCOMHelper/VorskActiveScript.h>

#include <VorskCOMHelper/VorskCOMApartment.h>
#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCOMHelperMessageIds.h>

#include <VorskBase/VorskMessages.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>

#include <Platform/Utf8.h>

#include <cstdio>
#include <cstring>
#include <memory>

namespace VorskCOM {

namespace ActiveScriptDetail {

[[noreturn]] void ThrowCatalogue(std::int32_t id)
{
    throw ActiveScriptsException(Vorsk::VorskMessages::ReadMessage(Messages::MODULE, id));
}

std::u16string TakeBstr(Platform::BSTR& text)
{
    std::u16string value(text != nullptr ? text : u"", Platform::SysStringLen(text));
    Platform::SysFreeString(text);
    text = nullptr;
    return value;
}

void FreeExceptionStrings(Platform::EXCEPINFO& info) noexcept
{
    Platform::SysFreeString(info.bstrSource);
    Platform::SysFreeString(info.bstrDescription);
    Platform::SysFreeString(info.bstrHelpFile);
    info.bstrSource = info.bstrDescription = info.bstrHelpFile = nullptr;
}

struct FileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

} // namespace ActiveScriptDetail

// Init

Init::Init()
{
    Check(CoInitialize(nullptr));
}

Init::Init(std::uint32_t model)
{
    Check(CoInitializeEx(nullptr, model));
}

Init::~Init()
{
    CoUninitialize();
}

// ScriptFile

ScriptFile::ScriptFile(const std::u16string& path, const std::u16string& language)
    : m_Language(language), m_Path(path)
{
    std::unique_ptr<std::FILE, ActiveScriptDetail::FileCloser> file(
        std::fopen(Platform::NarrowToUtf8(path).c_str(), "rb"));
    if (file == nullptr)
        return;
    std::string line;
    bool more = true;
    while (more) {
        line.clear();
        int c;
        while ((c = std::fgetc(file.get())) != EOF && c != '\n')
            line.push_back(static_cast<char>(c));
        more = c != EOF;
        // A carriage return before the line feed is no part of the line.
        if (c == '\n' && !line.empty() && line.back() == '\r')
            line.pop_back();
        std::u16string wide;
        VorskCharset::Conv::Convert(1252, 1201, line, wide);
        m_Code += wide;
        m_Code.push_back(u'\n');
    }
}

std::uint32_t ScriptFile::GetStreamedSize() const noexcept
{
    std::uint32_t size = 0;
    for (const std::u16string* text : {&m_Code, &m_Language, &m_Path})
        size += (text->size() < 0xFFFF ? 2u : 6u) + 2u * static_cast<std::uint32_t>(text->size());
    return size;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ScriptFile& script)
{
    return stream << script.m_Code << script.m_Language << script.m_Path;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ScriptFile& script)
{
    return stream >> script.m_Code >> script.m_Language >> script.m_Path;
}

// The site

Platform::HRESULT _ActiveScriptSite::QueryInterface(Platform::REFIID iid, void** object)
{
    if (!(iid == Platform::IID_IUnknown) && !(iid == IActiveScriptSite::uuid))
        return Platform::E_NOINTERFACE;
    if (object == nullptr)
        return Platform::E_INVALIDARG;
    *object = static_cast<IActiveScriptSite*>(this);
    return Platform::S_OK;
}

Platform::HRESULT _ActiveScriptSite::GetLCID(Platform::LCID*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT _ActiveScriptSite::GetItemInfo(const char16_t* name, std::uint32_t mask, Platform::IUnknown** object,
                                                 Platform::ITypeInfo** typeInfo)
{
    if (name == nullptr)
        return Platform::E_INVALIDARG;
    const auto found = m_Host.m_Items.find(std::u16string(name));
    if (found == m_Host.m_Items.end() || found->second.IsNull())
        return Platform::TYPE_E_ELEMENTNOTFOUND;
    Platform::HRESULT result = Platform::S_OK;
    if ((mask & SCRIPTINFO_IUNKNOWN) != 0) {
        if (object == nullptr)
            return Platform::E_INVALIDARG;
        result = found->second->QueryInterface(Platform::IID_IUnknown, reinterpret_cast<void**>(object));
    }
    if ((mask & SCRIPTINFO_ITYPEINFO) != 0) {
        if (typeInfo == nullptr)
            return Platform::E_INVALIDARG;
        result = found->second->GetTypeInfo(0, 0, typeInfo);
    }
    return result;
}

Platform::HRESULT _ActiveScriptSite::GetDocVersionString(Platform::BSTR*)
{
    return Platform::E_NOTIMPL;
}

Platform::HRESULT _ActiveScriptSite::OnScriptTerminate(const Platform::VARIANT*, const Platform::EXCEPINFO*)
{
    return Platform::S_OK;
}

Platform::HRESULT _ActiveScriptSite::OnStateChange(std::uint32_t)
{
    return Platform::S_OK;
}

Platform::HRESULT _ActiveScriptSite::OnScriptError(IActiveScriptError* error)
{
    if (error == nullptr)
        return Platform::E_POINTER;
    ActiveScriptDetail::FreeExceptionStrings(m_Host.m_ExceptionInfo);
    std::memset(&m_Host.m_ExceptionInfo, 0, sizeof m_Host.m_ExceptionInfo);
    error->GetExceptionInfo(&m_Host.m_ExceptionInfo);
    std::uint32_t context = 0;
    std::uint32_t line = 0;
    std::int32_t column = 0;
    error->GetSourcePosition(&context, &line, &column);
    m_Host.m_Line = line + 1;
    m_Host.m_Column = static_cast<std::uint32_t>(column);
    Platform::BSTR text = nullptr;
    if (Platform::SUCCEEDED(error->GetSourceLineText(&text)))
        m_Host.m_LineText = ActiveScriptDetail::TakeBstr(text);
    else
        m_Host.m_LineText.clear();
    return Platform::S_OK;
}

Platform::HRESULT _ActiveScriptSite::OnEnterScript()
{
    return Platform::S_OK;
}

Platform::HRESULT _ActiveScriptSite::OnLeaveScript()
{
    return Platform::S_OK;
}

// The script error

ActiveScript::Exception::Exception(const std::u16string& source, const std::u16string& description,
                                   std::uint32_t line, std::uint32_t column, const std::u16string& lineText,
                                   Platform::HRESULT code)
    : Vorsk::Exception(source + u" - " + description), m_Source(source), m_Description(description), m_Line(line),
      m_Column(column), m_LineText(lineText), m_Code(code)
{
}

ActiveScript::Exception::Exception(const Exception& other)
    : Vorsk::Exception(other), m_Source(other.m_Source), m_Description(other.m_Description), m_Line(other.m_Line),
      m_Column(other.m_Column), m_LineText(other.m_LineText), m_Code(other.m_Code)
{
}

ActiveScript::Exception& ActiveScript::Exception::operator=(const Exception& other)
{
    Vorsk::Exception::operator=(other);
    m_Source = other.m_Source;
    m_Description = other.m_Description;
    m_Line = other.m_Line;
    m_Column = other.m_Column;
    m_LineText = other.m_LineText;
    m_Code = other.m_Code;
    return *this;
}

// The host

ActiveScript::ActiveScript(const std::u16string& language) : m_Site(*this), m_Language(Vorsk::ToUpper(language))
{
    std::memset(&m_ExceptionInfo, 0, sizeof m_ExceptionInfo);
    Check(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
    try {
        Platform::CLSID clsid;
        if (Platform::FAILED(CLSIDFromProgID(language.c_str(), &clsid)))
            ActiveScriptDetail::ThrowCatalogue(Messages::ENGINE_DOES_NOT_EXIST);
        IActiveScript* script = nullptr;
        if (Platform::FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IActiveScript::uuid,
                                              reinterpret_cast<void**>(&script))) ||
            script == nullptr)
            ActiveScriptDetail::ThrowCatalogue(Messages::ENGINE_DOES_NOT_EXIST);
        m_Script = Vorsk::SmartPtr<IActiveScript>(script, false);
        IActiveScriptParse* parse = nullptr;
        if (Platform::FAILED(m_Script->QueryInterface(IActiveScriptParse::uuid, reinterpret_cast<void**>(&parse))) ||
            parse == nullptr)
            ActiveScriptDetail::ThrowCatalogue(Messages::ENGINE_FEATURE_NOT_SUPPORTED);
        m_Parse = Vorsk::SmartPtr<IActiveScriptParse>(parse, false);
        m_Script->SetScriptSite(&m_Site);
        m_Parse->InitNew();
    } catch (...) {
        m_Parse.Reset();
        if (!m_Script.IsNull())
            m_Script->Close();
        m_Script.Reset();
        CoUninitialize();
        throw;
    }
}

ActiveScript::~ActiveScript()
{
    if (!m_Script.IsNull())
        m_Script->Close();
    m_Items.clear();
    m_Script.Reset();
    m_Parse.Reset();
    CoUninitialize();
    ActiveScriptDetail::FreeExceptionStrings(m_ExceptionInfo);
}

void ActiveScript::ClearException() noexcept
{
    ActiveScriptDetail::FreeExceptionStrings(m_ExceptionInfo);
    std::memset(&m_ExceptionInfo, 0, sizeof m_ExceptionInfo);
    m_Line = 0;
    m_Column = 0;
    m_LineText.clear();
}

void ActiveScript::Execute(const std::u16string& code, const NamedItems& items)
{
    if (code.empty())
        return;
    m_Items = items;
    for (const auto& item : m_Items)
        m_Script->AddNamedItem(item.first.c_str(), SCRIPTITEM_ISVISIBLE);
    ClearException();

    // No lock of the host's own: each host has an engine of its own, and
    // what an engine cannot do twice at once it guards itself, so scripts
    // of one language run side by side, in one process or in several.
    m_Script->SetScriptState(SCRIPTSTATE_STARTED);
    Platform::EXCEPINFO local;
    std::memset(&local, 0, sizeof local);
    const Platform::HRESULT result =
        m_Parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, 0, nullptr, &local);
    ActiveScriptDetail::FreeExceptionStrings(local);
    if (result == Platform::DISP_E_EXCEPTION || result == Platform::SCRIPT_E_REPORTED) {
        const std::u16string source = ActiveScriptDetail::TakeBstr(m_ExceptionInfo.bstrSource);
        const std::u16string description = ActiveScriptDetail::TakeBstr(m_ExceptionInfo.bstrDescription);
        if (description.empty())
            throw ActiveScriptsException(VORSK_MESSAGE(Messages::MODULE, Messages::SCRIPT_ERROR));
        throw Exception(source, description, m_Line, m_Column, m_LineText,
                        m_ExceptionInfo.scode != 0 ? m_ExceptionInfo.scode : Platform::E_FAIL);
    }
    if (Platform::FAILED(result))
        throw ActiveScriptsException(VORSK_MESSAGE(Messages::MODULE, Messages::SCRIPT_ERROR));
}

} // namespace VorskCOM
