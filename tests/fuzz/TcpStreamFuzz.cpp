// The TCP read path of the service port: reads of bound and unbound
// connections, the stream split anywhere, peers that go away, and a few
// datagrams in between. Input: see FuzzScript.h (TCP flavour).
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    quorifuzz::InitFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quorifuzz::FuzzWorld::get().runScript(data, size, quorifuzz::Flavour::Tcp);
    return 0;
}
