#include <VorskMAPI/VorskMAPIExceptions.h>

namespace VorskMAPI {

VORSK_DEFINE_EXCEPTION(MAPIException)
VORSK_DEFINE_EXCEPTION(EntryIDNotFoundException)

} // namespace VorskMAPI
