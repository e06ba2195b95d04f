#pragma once
// The engine's failure lines on the standard error, only when KIE_VERBOSE
// is set: a failing call reaches kie as its exception anyway.

#include <Platform/Utf8.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <cstdlib>
#include <iostream>

namespace Kie {

class ErrorLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        if (m_Verbose && entry->GetSeverity() >= Vorsk::LogEntryCallInterface::ERROR)
            std::cerr << "kie: " << Platform::NarrowToUtf8(entry->GetComment()) << '\n';
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

private:
    const bool m_Verbose = std::getenv("KIE_VERBOSE") != nullptr;
};

} // namespace Kie
