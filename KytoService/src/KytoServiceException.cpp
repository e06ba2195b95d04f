#include "KytoServiceException.h"

namespace KytoServiceNS {

VORSK_DEFINE_EXCEPTION(KytoServiceException)

std::u16string ServiceText(std::int32_t messageId)
{
    return Vorsk::MessageInfo(ServiceMsg::MODULE, messageId, __FILE__, __LINE__).GetMsg(false);
}

} // namespace KytoServiceNS
