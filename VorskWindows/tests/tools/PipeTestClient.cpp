// A pipe client for the transport tests, run under other accounts:
//   PipeTestClient <pipe name> <declare: 0 or 1> [client text]
// It opens the pipe, sends its identity block, sends the message "ping",
// prints the answer (a string) and exits 0; on an error it prints the text
// and exits 1.

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskBase/VorskBinaryStream.h>

#include <Platform/Utf8.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <pipe name> <declare> [client text]\n", argv[0]);
        return 2;
    }
    try {
        Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe(new VorskWindows::ClientNamedPipe(argv[1]));
        pipe->Initialize(std::atoi(argv[2]) != 0, argc > 3 ? Platform::WidenUtf8(argv[3]) : std::u16string());
        Vorsk::BinaryStream stream(*pipe);
        stream << std::u16string(u"ping");
        pipe->EndMessage();
        pipe->ReadMessage();
        std::u16string answer;
        stream >> answer;
        pipe->EndMessage();
        std::printf("%s\n", Platform::NarrowToUtf8(answer).c_str());
        return 0;
    } catch (const Vorsk::BaseException& error) {
        std::printf("error: %s\n", error.WhatUtf8().c_str());
        return 1;
    }
}
