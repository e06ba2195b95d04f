#pragma once
// The property stream format, its writer and its reader.
//
// An object is stored as typed values; each value starts with a one-byte
// tag. No version number or signature: only the programs of this system
// read it. All numbers are little-endian.
//
//   0x00 vaNull        end of a list
//   0x01 vaList        start of a list
//   0x02 vaInt8        1 byte          0x03 vaInt16  2 bytes
//   0x04 vaInt32       4 bytes         0x05 vaInt64  8 bytes
//   0x06 vaDouble      8 bytes, IEEE 754
//   0x07 vaString      uint32 length, then that many bytes of UTF-8
//   0x08 vaIdent       uint8 length, then the identifier (an enumeration member)
//   0x09 vaFalse       0x0A vaTrue
//   0x0B vaBinary      uint32 length, then the bytes
//   0x0C vaSet         identifiers (uint8 length + bytes each), ended by an empty one
//   0x0D vaCollection  items, each a list of properties (vaList ... vaNull), then vaNull
//   0x0E vaNil         no object
//
// A property is its name (uint8 length + bytes) followed by one value. An
// object: vaList, each stored published property in declaration order
// (ancestors first), what the object's DefineProperties adds, vaNull. A
// collection: its collection value. A class property holds the object it
// refers to in the same layout (or vaNil for none). A defined property holds
// whatever its writer wrote; a binary defined property one vaBinary value.
//
// Reading is reading untrusted bytes: lengths are checked against the bytes
// left, unknown tags, property names and identifiers raise EReadError,
// nesting deeper than MAX_NESTING raises EReadError, and nothing is
// allocated beyond what the stream holds.

#include <Pavex/PavexClasses.h>
#include <Pavex/PavexProperties.h>
#include <Pavex/PavexStreams.h>

#include <cstdint>
#include <functional>
#include <string>

namespace Pavex {

class TCollection;
class TReader;
class TWriter;

enum class TValueType : std::uint8_t {
    vaNull = 0x00,
    vaList = 0x01,
    vaInt8 = 0x02,
    vaInt16 = 0x03,
    vaInt32 = 0x04,
    vaInt64 = 0x05,
    vaDouble = 0x06,
    vaString = 0x07,
    vaIdent = 0x08,
    vaFalse = 0x09,
    vaTrue = 0x0A,
    vaBinary = 0x0B,
    vaSet = 0x0C,
    vaCollection = 0x0D,
    vaNil = 0x0E,
};

// The common part of readers and writers: the stream, and the defined
// properties an object's DefineProperties declares.
class PAVEX_EXPORT TFiler {
public:
    explicit TFiler(TStream& stream) : m_Stream(stream) {}
    TFiler(const TFiler&) = delete;
    TFiler& operator=(const TFiler&) = delete;
    virtual ~TFiler();

    TStream& Stream() noexcept { return m_Stream; }

    // A property stored by the object itself: `write` writes its value(s)
    // when `hasData` (writer), `read` reads them back (reader).
    virtual void DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                                const std::function<void(TWriter&)>& write, bool hasData) = 0;
    // The same for bytes: `write` fills a stream, `read` gets one at position 0.
    virtual void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                                      const std::function<void(TStream&)>& write, bool hasData) = 0;

private:
    TStream& m_Stream;
};

class PAVEX_EXPORT TWriter : public TFiler {
public:
    explicit TWriter(TStream& stream) : TFiler(stream) {}
    ~TWriter() override;

    void WriteValue(TValueType value);
    void WriteListBegin() { WriteValue(TValueType::vaList); }
    void WriteListEnd() { WriteValue(TValueType::vaNull); }
    void WriteBoolean(bool value);
    void WriteInteger(std::int64_t value);
    void WriteFloat(double value);
    void WriteString(const std::string& value);
    void WriteIdent(const std::string& identifier);
    void WriteBinary(const void* data, std::size_t size);
    void WriteSet(std::uint32_t bits, const TEnumInfo& elements);
    void WritePropName(const std::string& name);
    // One property of the object, name and value, when it is stored and not
    // at its default.
    void WriteProperty(const TObject* object, const TPropInfo& info);
    // Every stored published property, then the defined ones.
    void WriteProperties(const TPersistent* object);
    void WriteCollection(const TCollection* collection);
    // An object: a collection value, or a list of its properties.
    void WriteObject(const TPersistent* object);

    std::int64_t Position() { return Stream().Position(); }
    void SetPosition(std::int64_t position) { Stream().SetPosition(position); }
    // Nothing is buffered; kept for the callers that flush before they hand
    // the stream on.
    void FlushBuffer() {}

    void DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                        const std::function<void(TWriter&)>& write, bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool hasData) override;

private:
    void WriteBytes(const void* data, std::size_t size) { Stream().WriteBuffer(data, static_cast<std::int64_t>(size)); }
};

class PAVEX_EXPORT TReader : public TFiler {
public:
    static constexpr int MAX_NESTING = 32;

    explicit TReader(TStream& stream) : TFiler(stream) {}
    ~TReader() override;

    TValueType ReadValue();
    TValueType NextValue();
    // Whether the next byte ends a list (a property name's length byte or a
    // value's tag otherwise).
    bool EndOfList();
    void ReadListBegin();
    void ReadListEnd();
    bool ReadBoolean();
    std::int64_t ReadInt64();
    std::int32_t ReadInteger();
    double ReadFloat();
    std::string ReadString();
    std::string ReadIdent();
    std::string ReadBinary();
    std::uint32_t ReadSet(const TEnumInfo& elements);
    std::string ReadPropName();
    // One property (name and value) into the object: a published one, or a
    // defined one its DefineProperties declares.
    void ReadProperty(TPersistent* object);
    void ReadCollection(TCollection* collection);
    // An object in the layout WriteObject writes.
    void ReadObject(TPersistent* object);
    // Skips one value of any kind.
    void SkipValue();

    std::int64_t Position() { return Stream().Position(); }

    void DefineProperty(const std::string& name, const std::function<void(TReader&)>& read,
                        const std::function<void(TWriter&)>& write, bool hasData) override;
    void DefineBinaryProperty(const std::string& name, const std::function<void(TStream&)>& read,
                              const std::function<void(TStream&)>& write, bool hasData) override;

protected:
    // Every text a property reads passes through here; unchanged by default.
    virtual std::string ReadPropertyText(const std::string& text) { return text; }

private:
    class Nesting;
    void ReadBytes(void* data, std::size_t size);
    std::uint32_t ReadLength();
    void ReadPropValue(TPersistent* object, const TPropInfo& info);
    [[noreturn]] void InvalidValue();

    int m_Depth = 0;
    std::string m_PropName;       // the property DefineProperties is asked about
    bool m_PropHandled = false;
};

} // namespace Pavex
