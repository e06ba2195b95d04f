/*
 * Runs the converter program with an empty maker, hence with plain factories.
 */
#include "KytoConverterProgram.h"

int main(int argc, char** argv)
{
    return KytoConverterNS::RunConverterModule(argc, argv, ZorvoConvertersNS::ProxyStubManager::FactoryMaker());
}
