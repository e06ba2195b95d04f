#pragma once
// The frame of every request handler: read the request and end its
// message, hold the state lock as the request table says, run the checks,
// do the work and write the answer out, let the lock go, send the answer.
//
// A handler is then its work alone:
//
//   void Instance::HandleGetStates(Pipe& pipe, Stream& stream)
//   {
//       ServeRequest<RequestEmptyParameters, ResultGetStates>(
//           pipe, stream, InstanceMessages::GetStates,
//           [&](const RequestEmptyParameters&, ResultGetStates& result) { ... });
//   }
//
// The work may throw any Vorsk::Exception: the answer then carries its text
// and RESULT_FAILED. A request that cannot be read, a pipe exception of the
// work (its client gone), and anything else the work throws, leave the
// frame and end the connection.
//
// What a request holds counts in its account's ledger of bytes in flight
// (the connection's reading window) from its first byte until it is
// dropped, which is before its answer is sent; the answer then counts
// until it has gone out. A client that does not read its answers thus
// holds at most its account's share of the server's memory, and only for
// the pipe's write time limit.

#include <KytoInstance/Instance.h>

#include <InstanceHelper/MessageReadingWindow.h>
#include <InstanceHelper/ResultDefaultCommand.h>

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <memory>
#include <utility>

namespace Tolvan {

namespace InstanceRequestDetail {

// Holds the state lock for a request, in the route's mode, until the
// scope ends or Release.
class RequestLockScope {
public:
    RequestLockScope(VorskThread::ReadWriteSemaphore& lock, bool write, bool held) : m_Lock(lock), m_Write(write)
    {
        if (!held)
            return;
        m_Write ? m_Lock.WriteLock() : m_Lock.ReadLock();
        m_Held = true;
    }
    ~RequestLockScope() { Release(); }
    RequestLockScope(const RequestLockScope&) = delete;
    RequestLockScope& operator=(const RequestLockScope&) = delete;

    void Release()
    {
        if (!m_Held)
            return;
        m_Held = false;
        m_Write ? m_Lock.WriteUnlock() : m_Lock.ReadUnlock();
    }

private:
    VorskThread::ReadWriteSemaphore& m_Lock;
    const bool m_Write;
    bool m_Held = false;
};

// The connection's reading window, when the stream reads through one.
inline MessageReadingWindow* ReadingWindow(Vorsk::BinaryStream& stream)
{
    return dynamic_cast<MessageReadingWindow*>(&stream.GetBuffer());
}

// What the account's ledger holds for the request just read, kept until
// the request is dropped; call it before the request's message ends.
inline RequestBytesInFlight::Reservation KeepRequestBytes(Vorsk::BinaryStream& stream) noexcept
{
    MessageReadingWindow* window = ReadingWindow(stream);
    return window != nullptr ? window->KeepReserved() : RequestBytesInFlight::Reservation();
}

// Reserves an answer of `bytes` being sent in the account's ledger;
// RequestBytesInFlight::LimitException (the connection ends) when refused.
inline RequestBytesInFlight::Reservation ReserveAnswerBytes(Vorsk::BinaryStream& stream, std::uint64_t bytes)
{
    MessageReadingWindow* window = ReadingWindow(stream);
    return window != nullptr ? window->ReserveBeside(bytes) : RequestBytesInFlight::Reservation();
}

} // namespace InstanceRequestDetail

template <class Request>
void Instance::ReadRequest(Pipe& pipe, Stream& stream, Request& request)
{
    stream >> request;
    EndMessage(pipe, stream);
}

template <class Result>
void Instance::SendResult(Pipe& pipe, Stream& stream, const Result& result)
{
    stream << result;
    EndMessage(pipe, stream);
}

template <class Request, class Result, class Work>
void Instance::ServeRequest(Pipe& pipe, Stream& stream, std::uint32_t code, Work&& work)
{
    ServeCheckedRequest<Request, Result>(
        pipe, stream, code, [](const Request&, std::uint32_t checks) { return checks; }, std::forward<Work>(work));
}

template <class Request, class Result, class Checks, class Work>
void Instance::ServeCheckedRequest(Pipe& pipe, Stream& stream, std::uint32_t code, Checks&& checks, Work&& work)
{
    const RequestRoute& route = Route(code);
    auto held = std::make_unique<Request>();
    const Request& request = *held;
    stream >> *held;
    RequestBytesInFlight::Reservation requestBytes = InstanceRequestDetail::KeepRequestBytes(stream);
    EndMessage(pipe, stream);
    // The answer is written out under the lock and sent once the lock is
    // released: a client that does not read its answer cannot keep the
    // state lock, and with it every configuration change, waiting.
    Vorsk::ByteStreamBuf answer;
    {
        Result result;
        InstanceRequestDetail::RequestLockScope lock(m_StateLock, route.Lock == RequestLock::WRITE,
                                                     route.Lock != RequestLock::NONE);
        const bool passed = !route.RunsChecks || PerformChecks(pipe, result, checks(request, route.Checks));
        if (route.Lock == RequestLock::READ_WHILE_CHECKING)
            lock.Release();
        if (passed) {
            try {
                work(request, result);
            } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
                // The connection itself failed (a client that left while
                // its request waited): there is no one to answer.
                throw;
            } catch (const Vorsk::Exception& error) {
                SetFailure(result, error);
            }
        }
        Stream bytes(answer);
        bytes << result;
    }
    // Nor does its request stay while it waits: only its answer.
    held.reset();
    requestBytes.Reset();
    SendAnswer(pipe, stream, answer.Bytes());
}

} // namespace Tolvan
