#pragma once
// A result that is the envelope and one flag byte. Most such results send
// the flag only when the envelope carries no error; some (an address
// deleted, a document added) send it always, false after a refusal. The
// derived records name the flag.

#include <InstanceHelper/InstanceHelperExport.h>
#include <InstanceHelper/ResultDefaultCommand.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

namespace Tolvan {

class INSTANCEHELPER_EXPORT ResultFlag : public ResultDefaultCommand {
public:
    ResultFlag(const ResultFlag&) = default;
    ResultFlag& operator=(const ResultFlag&) = default;
    ~ResultFlag() override;

protected:
    // `afterError`: the flag follows an envelope that carries an error too.
    explicit ResultFlag(bool afterError = false) noexcept : m_AfterError(afterError) {}

    bool m_Flag = false;

private:
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const ResultFlag&);
    friend INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, ResultFlag&);

    bool m_AfterError;
};

INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ResultFlag& result);
INSTANCEHELPER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ResultFlag& result);

} // namespace Tolvan
