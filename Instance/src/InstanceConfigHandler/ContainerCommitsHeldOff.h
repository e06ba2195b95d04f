#pragma once
// Holds the index container's commits off from Disable to Enable (or the
// end of the scope), around a change of the configuration in memory: a
// commit under way ends before the change begins, and none starts until
// the change is applied or undone, so no commit ever saves a half-changed
// configuration. The container may be missing (not started).

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

namespace Tolvan {

class ContainerCommitsHeldOff {
public:
    explicit ContainerCommitsHeldOff(KeywordIndexEngineContainer* container) : m_Container(container) {}
    ~ContainerCommitsHeldOff()
    {
        try {
            Enable();
        } catch (...) {
            // Nothing may leave a destructor; a failure to ask for the
            // refused commit is the container's to log.
        }
    }
    ContainerCommitsHeldOff(const ContainerCommitsHeldOff&) = delete;
    ContainerCommitsHeldOff& operator=(const ContainerCommitsHeldOff&) = delete;

    // Returns once no commit runs.
    void Disable()
    {
        if (m_Container == nullptr || m_Disabled)
            return;
        m_Container->DisableCommit();
        m_Disabled = true;
    }
    // A commit refused meanwhile runs at once.
    void Enable()
    {
        if (!m_Disabled)
            return;
        m_Disabled = false;
        m_Container->EnableCommit();
    }

private:
    KeywordIndexEngineContainer* m_Container;
    bool m_Disabled = false;
};

} // namespace Tolvan
