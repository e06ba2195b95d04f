/*
 * Gives the extension list its dispatch table and the form in which an extension is kept, which is
 * lower case and accepted by the configuration's own check.
 */
#include "COMExtensions.h"

#include <KytoAdmin/AdminErrors.h>
#include <KytoAdmin/AdminHelpers.h>

#include <KytoInstance/ConfigHelpers.h>

#include <VorskBase/VorskString.h>

namespace KytoAdmin {

const VorskCOM::DispatchTable& COMExtensions::Table()
{
    static const VorskCOM::DispatchTable table(VorskCOM::CollectionMembers<IExtensions>(3),
                                               {VorskCOM::DispatchMethod<&IExtensions::Add>(u"Add", 4),
                                                VorskCOM::DispatchMethod<&IExtensions::Remove>(u"Remove", 5),
                                                VorskCOM::DispatchMethod<&IExtensions::RemoveAll>(u"RemoveAll", 6)});
    return table;
}

std::u16string COMExtensions::Stored(const std::u16string& given)
{
    // Lowered before the check, so "DOC" and "doc" are judged alike and both come out as "doc".
    const std::u16string lower = Vorsk::ToLower(given);
    std::u16string refusal;
    try {
        Tolvan::ConfigHelpers::ValidateDocumentExtension(lower);
        return lower;
    } catch (const Tolvan::ConfigHelpers::InvalidConfigException& error) {
        // Only the text leaves the handler; the error is reported after it has ended. Exceptions
        // of other types pass through unchanged.
        refusal = error.What();
    }
    KytoAdmin::ReportError<COMExtensions>(refusal, KYTOADMIN_E_INVALID_EXTENSION);
    return lower;
}

} // namespace KytoAdmin
