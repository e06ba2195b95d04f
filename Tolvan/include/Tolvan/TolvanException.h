#pragma once
// The indexer's errors.
//
// Tolvan::Exception is the base of every error the indexer libraries raise
// (the crawlers derive their own from it). Like every library exception its
// copies, Copy and Throw carry the text only; assignment carries the text
// and shares the message record. Its texts come from the "TOLVAN" catalogue
// (<WemboTolvan/WemboTolvanMessageIds.h>), which the library registers as
// "TolvanMsg-I" when it loads.

#include <Tolvan/TolvanExport.h>

#include <VorskBase/VorskException.h>

#include <string>

namespace Tolvan {

VORSK_DECLARE_EXCEPTION(Exception, Vorsk::Exception);

// An address pattern's regular expression does not compile.
VORSK_DECLARE_EXCEPTION(InvalidRegEx, Exception);

// The error of an expression that does not compile: message INVALID_REGEX
// of module "TOLVAN" with the expression as %1, recorded against the
// address-pattern source.
TOLVAN_EXPORT InvalidRegEx MakeInvalidRegEx(const std::u16string& expression);

} // namespace Tolvan
