// KytoConverter with the proxy tests' test converters: the proxy tests'
// fault cases (a converter that crashes, exhausts memory or never returns)
// run against the real program with it.

#include "KytoConverterProgram.h"
#include "ProxyTestConverters.h"

int main(int argc, char** argv)
{
    return KytoConverterNS::RunConverterModule(argc, argv, ProxyTestConverters::Maker());
}
