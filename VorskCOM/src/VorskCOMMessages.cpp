/*
 * Puts the Vorsk message library behind a COM object that scripts can also call by name. Load,
 * IsLoaded and ReadMessage check and convert their BSTR arguments, call the static
 * Vorsk::VorskMessages functions and turn library exceptions into an HRESULT with error text. The
 * object's own state here is m_Language, a zero-based language index that put_Language sets and
 * that ReadMessage and get_Language use.
 */
#include <VorskCOM/VorskCOMMessages.h>

#include <VorskBase/VorskMessages.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskVariant.h>

#include <Platform/Utf8.h>

namespace VorskCOM {

namespace MessagesDetail {

// A text argument: null E_POINTER, empty E_INVALIDARG; UTF-8.
std::string TextArgument(Platform::BSTR text)
{
    // The null check comes first because the next check reads text[0].
    CheckPointer(text);
    // A string that has a length but starts with a zero character is refused like an empty one.
    CheckArgument(Platform::SysStringLen(text) > 0 && text[0] != 0);
    return Platform::NarrowToUtf8(std::u16string(text, Platform::SysStringLen(text)));
}

} // namespace MessagesDetail

const DispatchTable& VorskCOMMessages::Table()
{
    // Built once, on the first call. The two Language entries share id 4 because they are the
    // getter and the setter of one property.
    static const DispatchTable table{
        DispatchMethod<&IVorskMessages::Load>(u"Load", 1),
        DispatchMethod<&IVorskMessages::IsLoaded>(u"IsLoaded", 2),
        DispatchMethod<&IVorskMessages::ReadMessage>(u"ReadMessage", 3),
        DispatchGet<&IVorskMessages::get_Language>(u"Language", 4),
        DispatchPut<&IVorskMessages::put_Language>(u"Language", 4),
    };
    return table;
}

Platform::HRESULT VorskCOMMessages::Load(Platform::BSTR path)
{
    return Guard([&] {
        const std::string name = MessagesDetail::TextArgument(path);
        try {
            Vorsk::VorskMessages::Load(name);
        } catch (const Vorsk::BaseException& error) {
            return ReportError(error.What(), Platform::E_FAIL);
        }
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMMessages::IsLoaded(Platform::BSTR path, std::int16_t* loaded)
{
    return Guard([&] {
        CheckPointer(loaded);
        const std::string name = MessagesDetail::TextArgument(path);
        *loaded = Vorsk::VorskMessages::IsLoaded(name) ? 1 : 0;
        return Platform::S_OK;
    });
}

Platform::HRESULT VorskCOMMessages::ReadMessage(Platform::BSTR module, std::int32_t number, Platform::BSTR* text)
{
    return Guard([&] {
        CheckPointer(text);
        const std::string name = MessagesDetail::TextArgument(module);
        std::u16string message;
        try {
            // Callers count messages from 1 and the library from 0, so number 1 reads message 0.
            message = Vorsk::VorskMessages::ReadMessage(name, number - 1, m_Language);
        } catch (const Vorsk::BaseException& error) {
            return ReportError(error.What(), Platform::E_FAIL);
        }
        *text = Platform::SysAllocStringLen(message.data(), static_cast<std::uint32_t>(message.size()));
        return *text != nullptr ? Platform::S_OK : Platform::E_OUTOFMEMORY;
    });
}

// Returns the language's name, not its index. That name can be handed back to put_Language, whose
// search uses the same GetLanguageName.
Platform::HRESULT VorskCOMMessages::get_Language(Platform::VARIANT* language)
{
    return Guard([&] {
        CheckPointer(language);
        const std::u16string name = Platform::WidenUtf8(Vorsk::VorskMessages::GetLanguageName(m_Language));
        // VariantInit frees nothing, which suits an output argument that may hold garbage on
        // entry.
        Platform::VariantInit(language);
        language->vt = Platform::VT_BSTR;
        language->bstrVal = Platform::SysAllocStringLen(name.data(), static_cast<std::uint32_t>(name.size()));
        return Platform::S_OK;
    });
}

// Accepts a language name in any letter case or a zero-based index. m_Language changes only after
// the value has matched, so a refused value keeps the old language.
Platform::HRESULT VorskCOMMessages::put_Language(Platform::VARIANT language)
{
    return Guard([&] {
        const Platform::VARIANT* value = &language;
        // Script engines may pass a variable as a reference to another VARIANT; one such level is
        // followed.
        if (value->vt == (Platform::VT_BYREF | Platform::VT_VARIANT) && value->pvarVal != nullptr)
            value = value->pvarVal;
        // A string is only compared with the names, so the text "1" is not taken as index 1.
        if (value->vt == Platform::VT_BSTR) {
            CheckArgument(value->bstrVal != nullptr);
            const std::string name =
                Platform::NarrowToUtf8(std::u16string(value->bstrVal, Platform::SysStringLen(value->bstrVal)));
            for (std::int32_t i = 0; i < Vorsk::VorskMessages::LANGUAGE_COUNT; ++i) {
                if (Vorsk::NoCase::IsEqual(name, Vorsk::VorskMessages::GetLanguageName(i))) {
                    m_Language = i;
                    return Platform::S_OK;
                }
            }
            return Platform::E_INVALIDARG;
        }
        const std::int32_t index = Vorsk::Variant(*value).AsLong();
        CheckArgument(index >= 0 && index < Vorsk::VorskMessages::LANGUAGE_COUNT);
        m_Language = index;
        return Platform::S_OK;
    });
}

} // namespace VorskCOM
