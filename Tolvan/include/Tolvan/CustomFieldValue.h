#pragma once
// The typed value of a custom field: the metadata that crawlers and the
// conversion step attach to documents, that the index keeps in its
// custom-field lexicons, filters on in queries and returns with results.
//
// A value is text (held as UTF-8; wide text is converted on the way in and
// out), a double, a date (32-bit seconds since 1970 UTC) or a signed 32-bit
// integer. An unsigned 32-bit kind serves the document-id system field
// alone; a default value is undefined (0xFF). The numbers share one 8-byte
// payload, and the readers do not check the kind: asking a value for
// another kind reads the same bytes that way.
//
// Order and equality hold only between values of one of the first four
// kinds: values of different kinds, and unsigned or undefined values, are
// neither less, greater nor equal (an unsigned value is not even equal to
// its copy). Texts compare as unsigned bytes, a prefix first. A NaN double
// sorts after every number and equals nothing, so sorted containers of
// doubles stay well formed.
//
// Stream form: the type code byte, then for a text its length (u16, or
// 0xFFFF and a u32 from 65535 on) and bytes, for a double 8 bytes, for a
// date or an integer 4 bytes, and nothing for any other code. The reader
// stores the code, then overwrites only the payload that belongs to it.
//
// Values are counted objects (count 0 when made or copied); only the count
// is thread-safe.

#include <Tolvan/TolvanExport.h>

#include <VorskCore/VorskDateTime.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace Tolvan {

class TOLVAN_EXPORT CustomFieldValue : public Vorsk::RefCounted {
public:
    // The type codes.
    enum Type : std::uint8_t {
        TYPE_STRING = 0,
        TYPE_DOUBLE = 1,
        TYPE_DATE = 2,
        TYPE_LONG = 3,
        TYPE_UNSIGNED = 4, // the document-id system field only
        TYPE_UNDEFINED = 0xFF,
    };

    CustomFieldValue() = default;
    // That kind, with an empty text and a zero payload.
    explicit CustomFieldValue(std::uint8_t type) : m_Type(type) {}
    explicit CustomFieldValue(const std::string& text) : m_Type(TYPE_STRING), m_Text(text) {}
    // The UTF-8 form of the UTF-16 text.
    explicit CustomFieldValue(const std::u16string& text);
    explicit CustomFieldValue(double value) : m_Type(TYPE_DOUBLE) { StorePayload(value); }
    explicit CustomFieldValue(const Vorsk::DateTime& value) : m_Type(TYPE_DATE) { StorePayload(value.UTCTime()); }
    explicit CustomFieldValue(std::int32_t value) : m_Type(TYPE_LONG) { StorePayload(value); }
    CustomFieldValue(const CustomFieldValue&) = default;
    CustomFieldValue& operator=(const CustomFieldValue&) = default;
    ~CustomFieldValue() override;

    std::uint8_t GetType() const { return m_Type; }

    // The stored text or payload read as the kind asked for.
    void GetValue(std::string& value) const { value = m_Text; }
    // Replaces `value` with the UTF-16 form of the text.
    void GetValue(std::u16string& value) const;
    void GetValue(double& value) const { value = LoadPayload<double>(); }
    void GetValue(Vorsk::DateTime& value) const { value = Vorsk::DateTime(LoadPayload<std::int32_t>()); }
    void GetValue(std::uint32_t& value) const { value = LoadPayload<std::uint32_t>(); }
    void GetValue(std::int32_t& value) const { value = LoadPayload<std::int32_t>(); }

    bool operator<(const CustomFieldValue& other) const;
    bool operator==(const CustomFieldValue& other) const;

    // The bytes of the stream form.
    virtual std::uint32_t StreamedSize() const;

protected:
    // The stream form after the type code, and its size.
    void WritePayload(Vorsk::BinaryStream& stream) const;
    void ReadPayload(Vorsk::BinaryStream& stream);
    std::uint32_t PayloadStreamedSize() const;

    // The setters of derived classes; none changes the type code.
    void SetText(const std::string& text) { m_Text = text; }
    void SetText(const std::u16string& text);
    template <class T>
    void StorePayload(const T& value)
    {
        static_assert(sizeof(T) <= sizeof m_Payload);
        std::memcpy(m_Payload, &value, sizeof value);
    }

    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CustomFieldValue& value);
    friend TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CustomFieldValue& value);

private:
    template <class T>
    T LoadPayload() const
    {
        T value;
        std::memcpy(&value, m_Payload, sizeof value);
        return value;
    }

    std::uint8_t m_Type = TYPE_UNDEFINED;
    std::string m_Text;
    unsigned char m_Payload[8] = {};
};

using CustomFieldValuePtr = Vorsk::SmartPtr<CustomFieldValue>;

TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const CustomFieldValue& value);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, CustomFieldValue& value);

} // namespace Tolvan
