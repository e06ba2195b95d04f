// The replay of Initialize: the configuration changes that clients made
// since the configuration files were last committed, brought back into the
// started instance through the visitors, as a live change would bring them.
//
// "config.trn" holds every change request answered since the last commit
// of the index container, whole requests only; reading it returns its
// whole records and cuts off a record that a crash left cut short, so
// every change answered before a crash is replayed. Without the file, a
// current configuration file that differs from the last one the instance
// loaded (written there by another program) is taken over by comparison,
// once completed as the start completed the configuration it loaded. An
// instance that loaded the current file itself takes nothing over: the
// comparison would find only what the start made in memory (the completed
// Global section, "ReadOnly" turned off by a recovery) and undo it.
//
// Nothing is validated or applied when nothing was recorded: no file, or
// no difference from the current file.
//
// A replay that the configuration refuses (a record that no longer
// applies, or a result that does not validate) is undone in memory and the
// instance runs on the configuration it loaded. Its records then leave
// "config.trn": later changes are appended to the file, and a replay of
// refused records before them would take those changes down with it at
// the next start.

#include <KytoInstance/Instance.h>

#include "../InstanceConfigHandler/ConfigTransactionFile.h"
#include "../InstanceConfigHandler/ContainerCommitsHeldOff.h"
#include "GlobalFixUps.h"

#include <KytoInstance/ConfigHelpers.h>
#include <KytoInstance/KytoInstanceMessageIds.h>

#include <VorskConfig/VorskXMLConfigFile.h>

#include <VorskBase/VorskMessageInfo.h>

#include <Platform/Utf8.h>

#include <string>

namespace Tolvan {

void Instance::ApplyChangesFromTransactionFile(const XMLConfig& current)
{
    ContainerCommitsHeldOff commits(m_Container.Get());
    commits.Disable();
    const ConfigTransactionFile transactions(m_CurrentConfigFile);
    // Why the replay is refused: the failure's text and where it lies.
    std::u16string text;
    std::u16string context;
    bool refused = false;
    // Whether the file or the comparison recorded anything to replay.
    bool recorded = false;
    {
        VorskThread::WriteLockScope writing(m_ConfigLock);
        if (transactions.Exists()) {
            const ConfigTransactionFile::Contents contents = transactions.Read();
            if (contents.TornLength != 0)
                AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::TRANSACTION_FILE_TORN,
                                                  MESSAGE_CONTEXT, __LINE__, Platform::WidenUtf8(transactions.Path()),
                                                  Platform::WidenUtf8(std::to_string(contents.WholeLength))),
                               Severity::WARNING);
            try {
                for (const ConfigTransactionFile::Change& change : contents.Changes) {
                    context = change.Path();
                    ApplyChangeToConfig(change);
                }
                context = Platform::WidenUtf8(transactions.Path());
                ConfigHelpers::CompleteConfig(*m_Config);
            } catch (const Vorsk::Exception& error) {
                text = error.What();
                refused = true;
            }
        } else if (!current.Empty() && m_Config->FileName() != m_CurrentConfigFile) {
            try {
                // As the start completed the configuration it loaded.
                StartupFixUps::CompleteGlobalSection(current);
                ConfigHelpers::CompareConfig(*m_Config, current);
            } catch (const Vorsk::Exception& error) {
                text = error.What();
                context = ConfigHelpers::SECTION_SEPARATOR;
                refused = true;
            }
        }
        Modifications pending;
        m_Config->GetModifications(pending);
        recorded = !pending.empty();
    }

    // Nothing to replay: the configuration is the one the start validated
    // and started on. Validated again, its rewrite of the alert's
    // addresses alone would reach the visitors and build the mail alert a
    // second time.
    if (!refused && !recorded)
        return;
    if (!refused && ConfigHelpers::ValidateConfig(*m_Config, std::u16string(), context, text, false)) {
        try {
            ApplyConfigModifications();
        } catch (const Vorsk::BaseException& error) {
            AddToSystemLog(error.What(), Severity::FATAL);
            throw;
        }
    } else {
        VorskThread::WriteLockScope writing(m_ConfigLock);
        AddToSystemLog(Vorsk::MakeMessage(InstanceMsg::MODULE, InstanceMsg::INVALID_CONFIGURATION, MESSAGE_CONTEXT,
                                          __LINE__, text, context),
                       Severity::ERROR);
        m_Config->RollbackModifications();
        try {
            if (transactions.Exists())
                transactions.CutBack(ConfigTransactionFile::Mark{0, true});
        } catch (const Vorsk::Exception& error) {
            // The records stay; the next commit of the container removes them.
            AddToSystemLog(error.What(), Severity::ERROR);
        }
    }
    commits.Enable();
}

} // namespace Tolvan
