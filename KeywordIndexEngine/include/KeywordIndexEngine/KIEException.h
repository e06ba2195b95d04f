#pragma once
// The keyword index engine's errors.
//
// Every error the engine raises on its own account is a KIEException or one
// of its subclasses, each derived directly from KIEException. Like every
// library exception, Copy and Throw keep the class and the text (not the
// message record), so an error caught on a worker thread can be raised
// again on the caller's thread as what it was.
//
// The texts come from the engine's catalogue, module "KEYWORDINDEXENGINE"
// (ids in <WemboKeywordIndexEngine/WemboKeywordIndexEngineMessageIds.h>),
// which the library registers as "KIEMsg-I" when it loads. The refusals of
// a slice or container (not started, read-only, already started, cannot
// recover while read-only) carry an empty text.

#include <VorskBase/VorskException.h>

#include <WemboKeywordIndexEngine/WemboKeywordIndexEngineMessageIds.h>

namespace Tolvan {

VORSK_DECLARE_EXCEPTION(KIEException, Vorsk::Exception);

// A slice's info file or a journal whose version word is wrong (16).
VORSK_DECLARE_EXCEPTION(KIEInvalidIndexVersionException, KIEException);
// Start or DeleteIndex of a started container or slice (empty text).
VORSK_DECLARE_EXCEPTION(KIEIndexAlreadyStarted, KIEException);
// An operation that needs a started container or slice (empty text).
VORSK_DECLARE_EXCEPTION(KIEIndexNotStarted, KIEException);
// A collection a slice does not support (8) or that already exists (11).
VORSK_DECLARE_EXCEPTION(KIEInvalidCollectionID, KIEException);
// A physical index that may not change (6) or does not exist (19).
VORSK_DECLARE_EXCEPTION(KIEInvalidPhysicalIndexID, KIEException);
// A mirror that may not change (5), is unknown (17) or gets a slice id
// twice (29).
VORSK_DECLARE_EXCEPTION(KIEInvalidMirrorID, KIEException);
// A slice that may not change (7) or does not exist (20).
VORSK_DECLARE_EXCEPTION(KIEInvalidSliceID, KIEException);
// Settings refused: a running change (4), an unusable value (12), a ranking
// multiplier (18) or refine count (21) out of range.
VORSK_DECLARE_EXCEPTION(KIEInvalidConfiguration, KIEException);
// A change asked of a slice or container started read-only (empty text).
VORSK_DECLARE_EXCEPTION(KIEIndexReadOnly, KIEException);
// Recovery is needed but the index is read-only (empty text).
VORSK_DECLARE_EXCEPTION(KIECannotDoRecoveryIndexIsReadOnly, KIEException);
// The index folder names something that is not a folder (15).
VORSK_DECLARE_EXCEPTION(KIEInvalidIndexPath, KIEException);
// A custom field that cannot be searched (13) or whose type conflicts (14).
VORSK_DECLARE_EXCEPTION(KIEInvalidCustomField, KIEException);
// Query parsing and evaluation, with the query's own error text.
VORSK_DECLARE_EXCEPTION(KIEQueryException, KIEException);
// A store ran out of disk space (27).
VORSK_DECLARE_EXCEPTION(KIENoSpaceLeft, KIEException);
// The URI store cannot hold an address this long (41).
VORSK_DECLARE_EXCEPTION(KIECannotAddDocumentToFileURI, KIEException);
// Document ids are used up (30).
VORSK_DECLARE_EXCEPTION(KIETooManyDocuments, KIEException);
// The URI store has no such document (9).
VORSK_DECLARE_EXCEPTION(KIEDocumentNotFound, KIEException);

} // namespace Tolvan

// A message of the engine's catalogue with its parameters in order (%1
// first), recorded at the calling source position:
//     throw Tolvan::KIEInvalidSliceID(KIE_MESSAGE(Tolvan::KIEMessages::INVALID_SLICE, slice, mirror, index));
#define KIE_MESSAGE(messageId, ...) VORSK_MESSAGE(::Tolvan::KIEMessages::MODULE, (messageId)__VA_OPT__(, ) __VA_ARGS__)
