// quoribenchhost: the control in-process for the benchmarks, created
// through the COM-like runtime like any host (--direct holds the control
// object itself instead). Commands on standard input, answers on standard
// output (BenchHost.h); diagnostics on standard error.
#include "bench/common/FdLimit.h"
#include "bench/common/ServerCounters.h"
#include "bench/host/BenchHost.h"
#include "bench/host/ComBenchControl.h"
#include "bench/host/DirectBenchControl.h"
#include "engine/automation/QuorilinkServer.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

int main(int argc, char** argv)
{
    std::signal(SIGPIPE, SIG_IGN);
    // A host holding a large fleet raises its own descriptor limit; the
    // control does not.
    bench::raiseOpenFileLimit(200000);
    QCoreApplication app(argc, argv);

    bool direct = false;
    for (int i = 1; i < argc; ++i)
        direct = direct || std::strcmp(argv[i], "--direct") == 0;

    // A registry of its own, so a run never touches the user's.
    const bool ownRegistry = !qEnvironmentVariableIsSet("QUORI_REGISTRY");
    const QString registry = QDir::temp().filePath(QStringLiteral("quoribenchhost-%1.registry").arg(getpid()));
    if (ownRegistry)
        qputenv("QUORI_REGISTRY", QFile::encodeName(registry));

    bench::ServerCounters counters;
    std::unique_ptr<BenchControl> control;
    if (!direct) {
        if (DllRegisterServer() != qcom::S_OK)
            std::fprintf(stderr, "quoribenchhost: DllRegisterServer failed\n");
        auto com = std::make_unique<ComBenchControl>(counters);
        if (com->ready())
            control = std::move(com);
        else
            std::fprintf(stderr, "quoribenchhost: %s; holding the control directly\n", com->failure().c_str());
    }
    if (!control)
        control = std::make_unique<DirectBenchControl>(counters);
    control->init();

    int status;
    {
        BenchHost host(*control, counters);
        status = app.exec();
    }
    control.reset();
    if (ownRegistry)
        QFile::remove(registry);
    return status;
}
