#pragma once
// Both ends of one instance pipe in a test: the server end accepted and
// the client end opened and through the handshake. Used with the pipe
// tests' runtime directory fixture.

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskHandle.h>
#include <VorskBase/VorskSmartPtr.h>

#include <Platform/PipeSocket.h>

#include <gtest/gtest.h>

#include <poll.h>

#include <future>
#include <string>

namespace Tolvan::Testing {

struct InstancePipePair {
    explicit InstancePipePair(const std::string& name)
    {
        // Listening before the client opens: no retry loop.
        Platform::PipeListener listener;
        EXPECT_EQ(listener.Open(name, 0600), 0);
        server = new VorskWindows::ServerNamedPipe;
        auto accepted = std::async(std::launch::async, [&] {
            pollfd ready{listener.Descriptor(), POLLIN, 0};
            int connection = -1;
            if (::poll(&ready, 1, 10000) == 1 && listener.Accept(connection) == 0)
                server->Initialize(Vorsk::Handle(connection));
        });
        client = new VorskWindows::ClientNamedPipe(name);
        client->Initialize(false, u"instance records test");
        accepted.get();
    }

    Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> server;
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> client;
};

} // namespace Tolvan::Testing
