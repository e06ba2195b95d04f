#include <VorskCOM/VorskBinaryStreamObject.h>
#include <VorskCOM/VorskCOMGlobalNotifications.h>

#include <VorskBase/VorskNotificationContext.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Platform;

class RecordingNotifications : public Vorsk::GlobalNotifications {
public:
    std::string last;
    Vorsk::NotificationContext context;
    std::u16string reason;
    bool hadRecord = true;
    void UnhandledException(const Vorsk::NotificationContext& c) override { Keep("unhandled", c); }
    void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers) override
    {
        last = "info";
        hadRecord = pointers != nullptr;
    }
    void UnexpectedException() override { last = "unexpected"; }
    void Terminate() override { last = "terminate"; }
    void AvailableDiskSpaceIsGettingLow(const Vorsk::NotificationContext& c) override { Keep("low", c); }
    void NoMoreAvailableDiskSpace(const Vorsk::NotificationContext& c) override { Keep("disk", c); }
    void NoMoreAvailableMemory(const Vorsk::NotificationContext& c) override { Keep("memory", c); }
    void ForceShutdown(const std::u16string& text) override
    {
        last = "shutdown";
        reason = text;
    }

private:
    void Keep(const char* name, const Vorsk::NotificationContext& c)
    {
        last = name;
        context = c;
    }
};

struct NotificationPair {
    Vorsk::SmartPtr<RecordingNotifications> recorder{new RecordingNotifications};
    Vorsk::SmartPtr<VorskCOM::COMGlobalNotifications> object;
    Vorsk::SmartPtr<VorskCOM::GlobalNotifications> sender;
    NotificationPair()
    {
        VorskCOM::COMGlobalNotifications* made = nullptr;
        VorskCOM::COMGlobalNotifications::CreateInstance(&made);
        object = Vorsk::SmartPtr<VorskCOM::COMGlobalNotifications>(made, false);
        object->Initialize(recorder);
        sender = new VorskCOM::GlobalNotifications(
            Vorsk::SmartPtr<VorskCOM::IVorskGlobalNotifications>(static_cast<VorskCOM::IVorskGlobalNotifications*>(made)));
    }
};

TEST(COMGlobalNotifications, ContextsCrossUnchanged)
{
    NotificationPair pair;
    Vorsk::NotificationContext context;
    context.ThreadName("crawler-3");
    context.Path(u"/data/x.doc");
    context.ProcessId(4242);
    pair.sender->NoMoreAvailableDiskSpace(context);
    EXPECT_EQ(pair.recorder->last, "disk");
    EXPECT_EQ(pair.recorder->context.MachineName(), context.MachineName());
    EXPECT_EQ(pair.recorder->context.ProcessId(), 4242u);
    EXPECT_EQ(pair.recorder->context.ThreadId(), context.ThreadId());
    EXPECT_EQ(pair.recorder->context.ThreadName(), "crawler-3");
    EXPECT_EQ(pair.recorder->context.Path(), u"/data/x.doc");
    EXPECT_EQ(pair.recorder->context.Exception(), nullptr);
    pair.sender->UnhandledException(context);
    EXPECT_EQ(pair.recorder->last, "unhandled");
    pair.sender->AvailableDiskSpaceIsGettingLow(context);
    EXPECT_EQ(pair.recorder->last, "low");
    pair.sender->NoMoreAvailableMemory(context);
    EXPECT_EQ(pair.recorder->last, "memory");
    pair.sender->UnhandledExceptionInfo(reinterpret_cast<const Platform::ExceptionPointers*>(&context));
    EXPECT_EQ(pair.recorder->last, "info");
    EXPECT_FALSE(pair.recorder->hadRecord);
    pair.sender->Terminate();
    EXPECT_EQ(pair.recorder->last, "terminate");
    pair.sender->UnexpectedException();
    EXPECT_EQ(pair.recorder->last, "unexpected");
}

TEST(COMGlobalNotifications, ShutdownReasonsOfEveryLength)
{
    NotificationPair pair;
    for (std::size_t length : {std::size_t(0), std::size_t(65534), std::size_t(65535)}) {
        const std::u16string reason(length, u'r');
        pair.sender->ForceShutdown(reason);
        EXPECT_EQ(pair.recorder->last, "shutdown");
        EXPECT_EQ(pair.recorder->reason, reason) << length;
    }
}

TEST(COMGlobalNotifications, ShortAndNullStreams)
{
    NotificationPair pair;
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> memory(new VorskFile::MemoryBuffer);
    memory->Put("\x02\x00", 2); // a machine name of 2 units, cut off
    Vorsk::BinaryStream stream(*memory);
    Vorsk::SmartPtr<VorskCOM::IVorskBinaryStream> shortStream = VorskCOM::CreateBinaryStream(&stream);
    EXPECT_EQ(pair.object->UnhandledException(shortStream.Get()), E_UNEXPECTED);
    EXPECT_TRUE(pair.recorder->last.empty());
    EXPECT_EQ(pair.object->NoMoreAvailableMemory(nullptr), E_POINTER);
    EXPECT_EQ(pair.object->ForceShutdown(nullptr), E_POINTER);
    EXPECT_TRUE(pair.recorder->last.empty());
}

} // namespace
