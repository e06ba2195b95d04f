#pragma once
// The error of the documents manager. Every instance carries a message of
// the module "DOCUMENTSMANAGER" (<ZorvoDocumentsManager/ZorvoDocumentsManagerMessageIds.h>):
// a key that exists already (0), a change asked of a read-only store (1),
// a block without its marker (2), an update of a missing key (3), data too
// large for a block (4), a damaged free list or transaction file (5), a
// change before an interrupted swap of compacted files is finished (6).
// File, tree, stream and compression errors pass through as their own
// libraries' exceptions.

#include <VorskBase/VorskException.h>

namespace DocumentsManagerNS {

VORSK_DECLARE_EXCEPTION(DocumentsManagerException, Vorsk::Exception);

} // namespace DocumentsManagerNS
