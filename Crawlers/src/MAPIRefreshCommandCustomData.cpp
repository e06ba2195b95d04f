#include <Crawlers/MAPIRefreshCommand.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

void MAPIRefreshCommand::RefreshCustomData::Write(Vorsk::BinaryStream& stream) const
{
    stream << LastRefreshedDocument << URI << StartingURI << Recursive << ForceRefresh;
}

void MAPIRefreshCommand::RefreshCustomData::Read(Vorsk::BinaryStream& stream)
{
    // Read aside: a record that ends early changes nothing.
    RefreshCustomData read;
    stream >> read.LastRefreshedDocument >> read.URI >> read.StartingURI >> read.Recursive >> read.ForceRefresh;
    *this = std::move(read);
}

} // namespace Tolvan
