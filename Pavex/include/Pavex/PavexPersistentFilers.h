#pragma once
// Storing one object's published properties in a stream and reading them
// back (the layout of PavexFiler.h): a collection as its collection value,
// any other object as a list of its stored properties and the properties
// its DefineProperties adds.

#include <Pavex/PavexFiler.h>

namespace Pavex {

// The writer and reader of persistent objects.
using TPersistentWriter = TWriter;
using TPersistentReader = TReader;

PAVEX_EXPORT void WritePersistent(const TPersistent* object, TWriter& writer);
PAVEX_EXPORT void ReadPersistent(TPersistent* object, TReader& reader);
// The object into the stream at its position.
PAVEX_EXPORT void SaveToStream(const TPersistent* object, TStream& stream);
// The object from the stream, from its start when `rewind`.
PAVEX_EXPORT void LoadFromStream(TPersistent* object, TStream& stream, bool rewind = true);

} // namespace Pavex
