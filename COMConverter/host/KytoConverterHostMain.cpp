// KytoConverterHost: the process of a converter host (see
// COMConverter/ConverterHost.h), started by its client.

#include <COMConverter/ConverterHost.h>

int main(int argc, char** argv)
{
    return Tolvan::RunConverterHost(argc, argv);
}
