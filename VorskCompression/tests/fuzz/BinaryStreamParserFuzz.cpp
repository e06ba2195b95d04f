// Drives the binary stream parser over arbitrary bytes with fetches chosen
// by the input: the first bytes are a little program (fetch kind,
// delimiter, flags), the rest the data. Fetches must stay inside the data
// and the keyword, and a fetch that finds its delimiter must leave the
// parser on it.

#include <VorskFile/VorskBinaryStreamParser.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <string_view>

namespace {

constexpr std::size_t PROGRAM = 24;

void Check(bool condition)
{
    if (!condition)
        std::abort();
}

void Run(VorskFile::BinaryStreamParser& parser, const std::uint8_t* program, std::size_t programSize,
         std::size_t dataSize)
{
    Vorsk::RefCount<VorskFile::MemoryBuffer> into;
    std::string out;
    for (std::size_t pc = 0; pc + 3 <= programSize; pc += 3) {
        const std::uint8_t op = program[pc];
        const std::string delimiter(reinterpret_cast<const char*>(program + pc + 1), 1 + (op >> 6) % 2);
        const bool store = (op & 8) != 0;
        bool found = false;
        switch (op & 7) {
        case 0: found = parser.FetchTo(delimiter[0], store); break;
        case 1: found = parser.FetchBeyond(delimiter, out); break;
        case 2: found = parser.FetchUntil(delimiter, store); break;
        case 3: found = parser.FetchUntilNot(delimiter, store); break;
        case 4: found = parser.FetchIntoBeyond(into, delimiter, " \t", (op & 16) != 0, (op & 32) != 0); break;
        case 5: found = parser.Fetch(program[pc + 1], store, (op & 16) != 0); break;
        case 6: parser.Seek(program[pc + 1] * 37u); break;
        case 7: parser.SetRecordFetching((op & 16) != 0); break;
        }
        Check(parser.GetKeywordLen() <= VorskFile::BinaryStreamParser::KEYWORD_SIZE);
        Check(parser.GetUnsavedDataLen() <= VorskFile::BinaryStreamParser::UNSAVED_SIZE);
        Check(parser.GetCurrentStreamOffset() <= dataSize);
        if (found && (op & 7) == 0) {
            const unsigned char at = static_cast<unsigned char>(parser.GetCurrentChar());
            const unsigned char wanted = static_cast<unsigned char>(delimiter[0]);
            Check(at == wanted || (!parser.IsCaseSensitive() && std::tolower(at) == std::tolower(wanted)));
        }
        if (!found && (op & 7) <= 4)
            Check(parser.GetCurrentChar() == 0);
    }
    std::string record;
    parser.GetRecordFetchingContent(record, 0, 0);
    Check(record.size() == parser.GetRecordFetchingSize());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::size_t programSize = size < PROGRAM ? size : PROGRAM;
    const std::string_view bytes(reinterpret_cast<const char*>(data + programSize), size - programSize);
    const bool caseSensitive = programSize != 0 && (data[0] & 0x80) != 0;
    const bool ignoreNulls = programSize != 0 && (data[0] & 0x40) != 0;
    // A seekable memory buffer, and a buffer without the seek flags.
    try {
        VorskFile::MemoryBuffer memory(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
        VorskFile::BinaryStreamParser parser(memory, caseSensitive);
        parser.IgnoreNulls(ignoreNulls);
        Run(parser, data, programSize, bytes.size());
    } catch (const Vorsk::BaseException&) {
        // A seek past the end of the memory buffer.
    }
    Vorsk::ByteStreamBuf plain(bytes);
    VorskFile::BinaryStreamParser forward(plain, caseSensitive);
    forward.IgnoreNulls(ignoreNulls);
    Run(forward, data, programSize, bytes.size());
    return 0;
}
