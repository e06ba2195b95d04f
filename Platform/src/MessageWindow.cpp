#include <Platform/MessageWindow.h>

#include <Platform/ThreadIdentity.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace Platform {

struct MessageWindow::State {
    explicit State(Procedure handler) : procedure(std::move(handler)), owner(CurrentThreadId()) {}

    const Procedure procedure;
    const std::uint32_t owner;
    std::atomic<bool> closed{false};
    // Procedures of this window running now (more than one only when the
    // owner pumps from inside a procedure).
    std::mutex mutex;
    std::condition_variable idle;
    std::uint32_t running = 0;
};

struct MessageWindow::Queue {
    struct Message {
        std::shared_ptr<State> window;
        std::uint32_t message;
        WPARAM wParam;
        LPARAM lParam;
    };

    explicit Queue(int descriptor) noexcept : eventDescriptor(descriptor) {}
    ~Queue() { ::close(eventDescriptor); }
    Queue(const Queue&) = delete;
    Queue& operator=(const Queue&) = delete;

    void Signal() const noexcept
    {
        const std::uint64_t one = 1;
        // Only a counter at its maximum refuses, and it is readable then.
        static_cast<void>(::write(eventDescriptor, &one, sizeof one));
    }
    void Reset() const noexcept
    {
        std::uint64_t count = 0;
        static_cast<void>(::read(eventDescriptor, &count, sizeof count));
    }

    const int eventDescriptor;
    std::mutex mutex;
    std::deque<Message> messages;
};

namespace MessageWindowDetail {

// The calling thread's queue; the windows made on the thread hold it too,
// so it outlives the thread while they do.
thread_local std::shared_ptr<MessageWindow::Queue> t_Queue;

// The calling thread's queue, made on first use: 0 or an errno value.
int ThreadQueue(std::shared_ptr<MessageWindow::Queue>& queue) noexcept
{
    if (!t_Queue) {
        const int descriptor = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (descriptor < 0)
            return errno;
        try {
            t_Queue = std::make_shared<MessageWindow::Queue>(descriptor);
        } catch (const std::bad_alloc&) {
            ::close(descriptor);
            return ENOMEM;
        }
    }
    queue = t_Queue;
    return 0;
}

} // namespace MessageWindowDetail

int MessageWindow::Create(Procedure procedure, std::unique_ptr<MessageWindow>& window)
{
    window.reset();
    std::shared_ptr<Queue> queue;
    if (const int error = MessageWindowDetail::ThreadQueue(queue); error != 0)
        return error;
    try {
        window.reset(new MessageWindow(std::make_shared<State>(std::move(procedure)), std::move(queue)));
    } catch (const std::bad_alloc&) {
        return ENOMEM;
    }
    return 0;
}

MessageWindow::MessageWindow(std::shared_ptr<State> state, std::shared_ptr<Queue> queue) noexcept
    : m_State(std::move(state)), m_Queue(std::move(queue))
{
}

MessageWindow::~MessageWindow()
{
    Close();
    if (IsOwnerThread())
        return;
    std::unique_lock<std::mutex> lock(m_State->mutex);
    m_State->idle.wait(lock, [this] { return m_State->running == 0; });
}

bool MessageWindow::Post(std::uint32_t message, WPARAM wParam, LPARAM lParam) noexcept
{
    if (m_State->closed.load())
        return false;
    try {
        std::lock_guard<std::mutex> lock(m_Queue->mutex);
        m_Queue->messages.push_back({m_State, message, wParam, lParam});
    } catch (const std::bad_alloc&) {
        return false;
    }
    m_Queue->Signal();
    return true;
}

void MessageWindow::Close() noexcept
{
    if (m_State->closed.exchange(true))
        return;
    // Its waiting messages go now: nothing would ever handle them.
    std::lock_guard<std::mutex> lock(m_Queue->mutex);
    for (auto it = m_Queue->messages.begin(); it != m_Queue->messages.end();) {
        if (it->window == m_State)
            it = m_Queue->messages.erase(it);
        else
            ++it;
    }
}

bool MessageWindow::IsClosed() const noexcept
{
    return m_State->closed.load();
}

std::uint32_t MessageWindow::OwnerThread() const noexcept
{
    return m_State->owner;
}

bool MessageWindow::IsOwnerThread() const noexcept
{
    return CurrentThreadId() == m_State->owner;
}

int MessageWindow::ThreadEventDescriptor() noexcept
{
    std::shared_ptr<Queue> queue;
    return MessageWindowDetail::ThreadQueue(queue) == 0 ? queue->eventDescriptor : -1;
}

std::size_t MessageWindow::PumpPending() noexcept
{
    const std::shared_ptr<Queue> queue = MessageWindowDetail::t_Queue;
    if (!queue)
        return 0;
    // Reset first: a message posted from now on signals again.
    queue->Reset();
    std::size_t waiting = 0;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        waiting = queue->messages.size();
    }
    std::size_t called = 0;
    for (std::size_t i = 0; i < waiting; ++i) {
        Queue::Message next;
        {
            std::lock_guard<std::mutex> lock(queue->mutex);
            // A nested pump may have taken the rest.
            if (queue->messages.empty())
                break;
            next = std::move(queue->messages.front());
            queue->messages.pop_front();
        }
        State& window = *next.window;
        {
            std::lock_guard<std::mutex> lock(window.mutex);
            if (window.closed.load())
                continue;
            ++window.running;
        }
        try {
            window.procedure(next.message, next.wParam, next.lParam);
        } catch (...) {
            // A procedure's failure is its own; the loop goes on.
        }
        {
            std::lock_guard<std::mutex> lock(window.mutex);
            if (--window.running == 0)
                window.idle.notify_all();
        }
        ++called;
    }
    return called;
}

std::size_t MessageWindow::PendingCount() noexcept
{
    const std::shared_ptr<Queue> queue = MessageWindowDetail::t_Queue;
    if (!queue)
        return 0;
    std::lock_guard<std::mutex> lock(queue->mutex);
    return queue->messages.size();
}

bool MessageWindow::WaitForPending(int milliseconds) noexcept
{
    std::shared_ptr<Queue> queue;
    if (MessageWindowDetail::ThreadQueue(queue) != 0)
        return false;
    {
        std::lock_guard<std::mutex> lock(queue->mutex);
        if (!queue->messages.empty())
            return true;
    }
    pollfd watched{queue->eventDescriptor, POLLIN, 0};
    int ready = 0;
    do {
        ready = ::poll(&watched, 1, milliseconds < 0 ? -1 : milliseconds);
    } while (ready < 0 && errno == EINTR);
    if (ready <= 0)
        return false;
    std::lock_guard<std::mutex> lock(queue->mutex);
    return !queue->messages.empty();
}

} // namespace Platform
