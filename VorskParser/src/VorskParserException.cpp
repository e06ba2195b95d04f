#include <VorskParser/VorskParserException.h>

VORSK_DEFINE_EXCEPTION(VorskParser::ParserException)
