#pragma once
#include "dialogs/framework/ParamTransport.h"
#include "serialcfg/ReceivedDataMask.h"

#include <functional>

class QSerialPort;

// The serial tool's transport: a request goes out on the port in one piece,
// a read takes whatever the port has received since the last read. A closed
// port sends nothing: the window is told (it shows the port's error) and
// the operation ends there. Every read, a wait's or the monitor's, passes
// its piece to the one ReceivedDataMask; every send and a reopened port
// make it forget what a cut frame still owed. The window owns the port.
// GUI thread.
class SerialPortTransport : public ParamTransport {
public:
    explicit SerialPortTransport(QSerialPort& port) : port_(port) {}

    QSerialPort& port() { return port_; }

    // Called when a request finds the port closed.
    std::function<void()> portClosed;
    // Called when an operation begins, before its first request: bytes the
    // port received since the monitor last looked are the monitor's, not
    // the operation's.
    std::function<void()> beforeOperation;

    void write(const QByteArray& request) override { send(request); }
    bool send(const QByteArray& request) override;
    bool read(QByteArray& bytes) override;
    void beginOperation() override;

    // The port was opened again: nothing of what came before is owed.
    void portReopened() { received_.forget(); }
    // Where the frames lie in the piece read last.
    const QList<ReceivedDataMask::FramePart>& lastFrames() const { return lastFrames_; }

private:
    QSerialPort& port_;
    ReceivedDataMask received_;
    QList<ReceivedDataMask::FramePart> lastFrames_;
};
