#pragma once
#include "bench/common/ControlLines.h"
#include "bench/common/ServerCounters.h"

#include <QObject>
#include <memory>
#include <string>

class BenchControl;
class QSocketNotifier;

// The bench host: the control in-process, driven by the runner's commands
// on standard input (ControlLines.h), answering on standard output.
//     start <port>                    StartService
//     register <letter> <count>       AddDTU for the fleet's IDs
//     stats                           counters, delays, memory, CPU time
//     reset_delay                     clears the delay histogram
//     sendall <letter> <count> <bytes>  SendData to each, then one timed drive pass
//     idlepass <reps>                 times drive passes with nothing queued
//     quit
class BenchHost : public QObject {
public:
    BenchHost(BenchControl& control, bench::ServerCounters& counters);
    ~BenchHost() override;

private:
    void readCommands();
    std::string command(const std::string& line);
    std::string registerFleet(char letter, int count);
    std::string sendToAll(char letter, int count, int bytes);
    std::string idlePasses(int reps);
    // Stops the drive thread between two passes and waits out a pass that
    // is running, so the host can run passes itself.
    void holdDriveThread();
    void releaseDriveThread();

    BenchControl& control_;
    bench::ServerCounters& counters_;
    bench::LineBuffer input_;
    std::unique_ptr<QSocketNotifier> stdin_;
};
