#pragma once
#include <QByteArray>
#include <string>

class TQuorilink;

// The control as the bench host drives it. The real path creates it by
// class identifier through the COM-like runtime (ComBenchControl); the
// direct path holds the control object itself (DirectBenchControl), for
// comparing the cost of the automation layer. Either one counts the
// control's events into the host's ServerCounters and fetches every data
// packet with ReadData from inside the data event, as the console does.
class BenchControl {
public:
    virtual ~BenchControl() = default;

    // How the control is reached, as one word for the report.
    virtual std::string path() const = 0;

    virtual int init() = 0;
    virtual int startService(int port) = 0;
    virtual int addDTU(const QByteArray& id, const QByteArray& password) = 0;
    // SendData in the binary data format; returns the method's value.
    virtual int sendData(const QByteArray& id, const QByteArray& payload) = 0;

    // The control object behind either path: the host times one drive pass
    // by running the engine's pass in place while the drive thread waits.
    virtual TQuorilink& control() = 0;
};
