#pragma once
// The object the platform calls with a store's notifications: it holds
// the observers registered through it, by number, and hands each
// notification to those the observer's filter admits.

#include <VorskMAPI/VorskMessageStore.h>
#include <VorskMAPI/VorskMessageStoreObserver.h>

#include <VorskThread/VorskReadWriteSemaphore.h>

#include <atomic>
#include <map>

namespace VorskMAPI {

class MessageStore::MessageStoreAdviseSink final : public Platform::IMAPIAdviseSink {
public:
    explicit MessageStoreAdviseSink(MessageStore& store) : m_Store(store) {}
    MessageStoreAdviseSink(const MessageStoreAdviseSink&) = delete;
    MessageStoreAdviseSink& operator=(const MessageStoreAdviseSink&) = delete;

    Platform::HRESULT QueryInterface(Platform::REFIID iid, void** object) override;
    std::uint32_t AddRef() override { return ++m_References; }
    // The last release signals the store that the sink is gone.
    std::uint32_t Release() override;
    // Always 0: nothing of a delivery reaches the platform.
    std::uint32_t OnNotify(std::uint32_t count, Platform::NOTIFICATION* notifications) override;

    std::uint32_t Connection() const { return m_Connection; }
    void SetConnection(std::uint32_t connection) { m_Connection = connection; }
    // Under the sink's write lock.
    void Add(std::uint32_t number, const MessageStoreObserverPtr& observer);
    // Removes the observer of that number when present; whether the sink
    // then holds no observer. Under the sink's write lock.
    bool RemoveAndIsEmpty(std::uint32_t number);

private:
    ~MessageStoreAdviseSink();
    void Deliver(const Platform::NOTIFICATION& notification);

    std::atomic<std::uint32_t> m_References{0};
    MessageStore& m_Store;
    std::uint32_t m_Connection = 0;
    std::map<std::uint32_t, MessageStoreObserverPtr> m_Observers;
    VorskThread::ReadWriteSemaphore m_Lock;
};

} // namespace VorskMAPI
