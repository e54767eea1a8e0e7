// Stands in for the outside SMS control library: records its registration
// call and its unloading in the file named by QUORI_SMS_MARK_FILE, and
// returns the status given in QUORI_SMS_RESULT (0 when unset).
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void mark(const char* what)
{
    const char* path = std::getenv("QUORI_SMS_MARK_FILE");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fprintf(f, "%s\n", what);
        std::fclose(f);
    }
}

struct UnloadMark {
    ~UnloadMark() { mark("unloaded"); }
} unloadMark;

} // namespace

extern "C" __attribute__((visibility("default"))) int32_t DllRegisterServer()
{
    mark("registered");
    const char* result = std::getenv("QUORI_SMS_RESULT");
    return result ? int32_t(std::strtoll(result, nullptr, 0)) : 0;
}
