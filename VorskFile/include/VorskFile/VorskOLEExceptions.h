#pragma once
// The errors of the compound document and property set readers.
//
// Every class carries an empty text: the class alone tells the failure.
// Data that is no compound document at all (NotAStorageOLEException) is
// told apart from a damaged one (CorruptedStorageOLEException), and a
// missing name from both. Damage that only shortens what can be read (a
// sector chain that ends early or leaves the data, a directory index that
// leads nowhere) is not an error: the readers deliver less.

#include <VorskBase/VorskException.h>

namespace VorskFile::OLE {

// Root of the family.
VORSK_DECLARE_EXCEPTION(OLEException, Vorsk::Exception);

// The data is shorter than a header or does not start with a signature.
VORSK_DECLARE_EXCEPTION(NotAStorageOLEException, OLEException);
// A header field is out of range, or the structure is inconsistent in a way
// that reading cannot work around: a sector chain that comes back on
// itself, a storage that contains itself or one of the storages above it,
// storages nested deeper than Storage::MAX_DEPTH.
VORSK_DECLARE_EXCEPTION(CorruptedStorageOLEException, OLEException);
// OpenStorage found no child storage of that name or index.
VORSK_DECLARE_EXCEPTION(StorageNotFoundOLEException, OLEException);
// ReadStream found no child stream of that name.
VORSK_DECLARE_EXCEPTION(StreamNotFoundOLEException, OLEException);

// A property set whose header has the wrong byte order or format, or no
// section.
VORSK_DECLARE_EXCEPTION(NotAPropertyStorageOLEException, OLEException);
// A property set whose header or section list runs past the end of the data.
VORSK_DECLARE_EXCEPTION(CorruptedPropertyStorageOLEException, OLEException);

} // namespace VorskFile::OLE
