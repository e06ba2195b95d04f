#pragma once
// What the converter host's tests share: one temporary folder for the
// documents of the process.

#include <Tolvan/Document.h>

#include <VorskTestSupport.h>

#include <string>

namespace COMConverterTesting {

inline const std::string& Temporary()
{
    static Vorsk::Testing::ScratchDirectory folder;
    static const bool set = (Tolvan::Document::SetTemporaryPath(folder.Path()), true);
    (void)set;
    return folder.Path();
}

} // namespace COMConverterTesting
