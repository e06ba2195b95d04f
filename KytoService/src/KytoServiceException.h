#pragma once
// The errors of the service program's own actions (registration, control,
// first-time setup, conversion), and the texts of its catalogue.
//
// Messages are those of module "KYTO" (<KytoService/KytoServiceMessageIds.h>);
// an exception carries either one of them or a ready text.

#include <KytoService/KytoServiceMessageIds.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessageInfo.h>

#include <cstdint>
#include <string>

namespace KytoServiceNS {

VORSK_DECLARE_EXCEPTION(KytoServiceException, Vorsk::Exception);

// A message of the catalogue with its parameters, at the calling line.
#define KYTO_SERVICE_MESSAGE(messageId, ...) \
    VORSK_MESSAGE(::KytoServiceNS::ServiceMsg::MODULE, (messageId)__VA_OPT__(, ) __VA_ARGS__)

// The text of a message without parameters.
std::u16string ServiceText(std::int32_t messageId);

} // namespace KytoServiceNS
