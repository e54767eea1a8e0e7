// The UDP path of the service port: datagrams from the UDP DTU's address,
// from it under a new port and under another address text, with a few TCP
// reads in between. Input: see FuzzScript.h (UDP flavour).
#include "FuzzWorld.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    quorifuzz::InitFuzzApplication(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    quorifuzz::FuzzWorld::get().runScript(data, size, quorifuzz::Flavour::Udp);
    return 0;
}
