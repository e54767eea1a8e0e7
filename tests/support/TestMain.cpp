#include <QApplication>
#include <gtest/gtest.h>

// LeakSanitizer reads its options before main: the suppressions of
// allocations that system libraries make once for the life of a process.
#ifdef QUORI_LSAN_SUPPRESSIONS
extern "C" const char* __lsan_default_options()
{
    return "suppressions=" QUORI_LSAN_SUPPRESSIONS ":print_suppressions=0";
}
#endif

// Every test program runs with a QApplication so that sockets, timers and
// widgets have a loop; the platform is offscreen so no display is needed.
// The built programs some tests start sit next to the test programs.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (qEnvironmentVariableIsEmpty("QUORI_BUILD_BIN"))
        qputenv("QUORI_BUILD_BIN", QCoreApplication::applicationDirPath().toLocal8Bit());
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
