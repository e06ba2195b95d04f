#pragma once
// The errors of the disk B-tree. Users tell them apart by class: a
// read-only tree, a full disk, an invalid file and a record that is too
// large. Catalogue errors carry a text of the module "VorskBTree"
// (<VorskBTree/VorskBTreeMessageIds.h>) naming the tree's file as %1; the
// validation of a tree raises BTreeException with a fixed text instead.
// File and mapping failures are the file library's exceptions.

#include <VorskBase/VorskException.h>

namespace VorskBTree {

// Root of the family: an invalid page size or tree file, a file at its
// size limit, a failed validation.
VORSK_DECLARE_EXCEPTION(BTreeException, Vorsk::Exception);
// A change or a commit asked of a tree opened read-only.
VORSK_DECLARE_EXCEPTION(BTreeReadOnlyException, BTreeException);
// Too little free space on the tree's volume, or a full disk while the
// tree file grew.
VORSK_DECLARE_EXCEPTION(BTreeNotEnoughDiskSpaceException, BTreeException);
// A header whose page size is not the tree's, or a key or value whose size
// is not the tree's fixed size.
VORSK_DECLARE_EXCEPTION(BTreeInvalidPageSizeException, BTreeException);
// A record larger than the tree accepts.
VORSK_DECLARE_EXCEPTION(BTreeRecordTooLargeException, BTreeException);
// A header of another format version.
VORSK_DECLARE_EXCEPTION(BTreeInvalidVersionException, BTreeException);

} // namespace VorskBTree
