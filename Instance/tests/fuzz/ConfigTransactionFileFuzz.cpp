// The reader of "config.trn" over arbitrary bytes: it never fails, takes
// memory only as the bytes back it, splits the input into whole records
// and a torn tail, and the records it gives, written again, read back the
// same. (The bytes written again may be shorter: a count below 0xFFFF may
// come in the long form, which the writer does not use.)

#include "../../src/InstanceConfigHandler/ConfigTransactionFile.h"

#include <VorskBase/VorskByteStreamBuf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using Tolvan::ConfigTransactionFile;
    Vorsk::ByteStreamBuf input(std::string_view(reinterpret_cast<const char*>(data), size));
    const ConfigTransactionFile::Contents read = ConfigTransactionFile::Parse(input);
    if (std::size_t{read.WholeLength} + read.TornLength != size)
        std::abort();
    // A record takes 17 bytes at least.
    if (read.Changes.size() * 17 > read.WholeLength)
        std::abort();
    const std::string again = ConfigTransactionFile::Encode(read.Changes);
    if (again.size() > read.WholeLength)
        std::abort();
    Vorsk::ByteStreamBuf written(again);
    const ConfigTransactionFile::Contents reread = ConfigTransactionFile::Parse(written);
    if (reread.TornLength != 0 || reread.Changes.size() != read.Changes.size() ||
        ConfigTransactionFile::Encode(reread.Changes) != again)
        std::abort();
    return 0;
}
