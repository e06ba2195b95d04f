#pragma once
// Helpers of the source-information database's tests: the whole content of
// both maps as bytes, for comparing a database with an expected state.

#include <CrawlersEngine/SourceInfoDB.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <map>
#include <string>

namespace Tolvan::Testing {

// Key bytes to stored value bytes, for both maps (refresh keys are 10
// bytes, source keys 6, so the two never collide).
using SourceInfoDBContent = std::map<std::string, std::string>;

template <class T>
std::string StreamedBytes(const T& value)
{
    Vorsk::ByteStreamBuf out;
    Vorsk::BinaryStream stream(out);
    stream << value;
    return out.Bytes();
}

inline SourceInfoDBContent ContentOf(SourceInfoDB& db)
{
    SourceInfoDBContent content;
    for (const auto& [key, value] : db.RefreshMap())
        content[StreamedBytes(key)] = StreamedBytes(value);
    for (const auto& [key, value] : db.SourceMap())
        content[StreamedBytes(key)] = StreamedBytes(value);
    return content;
}

} // namespace Tolvan::Testing
