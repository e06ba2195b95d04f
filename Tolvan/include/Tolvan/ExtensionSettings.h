#pragma once
// What the indexer does with the documents of one file type: retrieve and
// convert them, keep them as references, or ignore them; what to do when
// their conversion fails; which converter to use or whether to detect it;
// whether the document's content type may choose other settings; and an
// optional custom conversion script.
//
// A default object (action NoAction) is not valid. Settings are counted
// objects shared by the extension mapping's entries and copied into each
// document.
//
// Settings record (its stream form), little-endian: action (4 bytes),
// action on error (4), detect converter (1), converter type (4), use
// content type (1), then the script's code, language and path as wide
// strings.

#include <Tolvan/TolvanExport.h>

#include <ZorvoConverters/ZorvoConverterType.h>

#include <VorskCOMHelper/VorskActiveScript.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>

namespace Tolvan {

class TOLVAN_EXPORT ExtensionSettings : public Vorsk::RefCounted {
public:
    enum ActionEnum : std::int32_t { NoAction = 0, Retrieve = 1, Reference = 2, Ignore = 3 };
    enum ActionOnErrorEnum : std::int32_t { NoActionOnError = 0, ReferenceOnError = 1, IgnoreOnError = 2 };

    ExtensionSettings() = default;
    ExtensionSettings(ActionEnum action, ActionOnErrorEnum actionOnError, bool detectConverter,
                      ZorvoConvertersNS::CONVERTER_TYPE_ENUM converterType, bool useContentType,
                      const VorskCOM::ScriptFile& customConverterScript)
        : m_Action(action), m_ActionOnError(actionOnError), m_ConverterType(converterType),
          m_DetectConverter(detectConverter), m_UseContentType(useContentType),
          m_CustomConverterScript(customConverterScript)
    {
    }
    ExtensionSettings(const ExtensionSettings&) = default;
    ExtensionSettings& operator=(const ExtensionSettings&) = default;
    ~ExtensionSettings() override;

    ActionEnum Action() const { return m_Action; }
    ActionOnErrorEnum ActionOnError() const { return m_ActionOnError; }
    bool DetectConverter() const { return m_DetectConverter; }
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM ConverterType() const { return m_ConverterType; }
    bool UseContentType() const { return m_UseContentType; }
    const VorskCOM::ScriptFile& CustomConverterScript() const { return m_CustomConverterScript; }

    // Settings with an action.
    bool IsValid() const { return m_Action != NoAction; }
    // The bytes of the settings record.
    std::uint32_t GetStreamedSize() const { return 14 + m_CustomConverterScript.GetStreamedSize(); }

    // Every field equal.
    bool operator==(const ExtensionSettings& other) const;

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                         const ExtensionSettings& settings);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ExtensionSettings& settings);

private:
    ActionEnum m_Action = NoAction;
    ActionOnErrorEnum m_ActionOnError = NoActionOnError;
    ZorvoConvertersNS::CONVERTER_TYPE_ENUM m_ConverterType = ZorvoConvertersNS::CONVERTER_TYPE_NONE;
    bool m_DetectConverter = false;
    bool m_UseContentType = false;
    VorskCOM::ScriptFile m_CustomConverterScript;
};

using ExtensionSettingsPtr = Vorsk::SmartPtr<ExtensionSettings>;

// The settings record. The reader fills a scratch object first: a short
// record leaves the target unchanged.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ExtensionSettings& settings);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ExtensionSettings& settings);

} // namespace Tolvan
