// The spool file reader over decompressed bytes: whatever the content, the
// reader loads what it can or throws a library error, and the spool it
// filled stays usable (its queries, the places, handing commands back).

#include <CommandDispatcher/CommandSpooler.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Tolvan::CommandSpooler spool(std::string(), 4, Vorsk::SmartPtr<Vorsk::LogCallInterface>(),
                                 Vorsk::SmartPtr<Vorsk::LogCallInterface>());
    Vorsk::ByteStreamBuf in(std::string_view(reinterpret_cast<const char*>(data), size));
    Vorsk::BinaryStream stream(in);
    try {
        spool.TakeLoadedPlaces(spool.LoadSpoolRecords(stream, "fuzz"));
    } catch (const Vorsk::BaseException&) {
    }
    const Tolvan::CommandSpooler::Contents contents = spool.GetContents();
    for (const Tolvan::CommandPtr& command : contents.pending) {
        spool.GetPendingDocumentType(command->GetSourceKey(), command->GetURI());
        Tolvan::CommandVector out;
        spool.GetPendingCommands(command->GetSourceKey(), out);
    }
    for (const Tolvan::CommandPtr& command : spool.GetContents().pending)
        spool.RemoveCommand(command);
    if (spool.ConversionPlaces().Holders() != 0 || !spool.GetContents().pending.empty())
        __builtin_trap();
    return 0;
}
