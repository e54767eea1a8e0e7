#pragma once
#include <QByteArray>
#include <QObject>
#include <QString>
#include <functional>

class QSerialPort;
class QTimer;

// The serial relay `XModem1`: the PC's port COM1 (its device through the
// platform's COMn mapping: QUORI_COM1, none when that is unset or empty),
// 9600 baud 8N1, no flow control,
// RTS and DTR low, a 2048-byte input buffer. Nothing is ever written to it.
// When characters arrive it lets the burst finish (100 ms, the loop runs,
// 100 ms more) without blocking the loop, then hands every byte waiting as
// one read to `onRead`. Characters that arrive during that wait join the
// same read. A line that is gone (the device hung up, the adapter was
// pulled) is closed, so the next start of the service opens it again.
// GUI thread.
class SerialRelay : public QObject {
public:
    static constexpr int GatherStepMs = 100;
    static constexpr qint64 InputBufferBytes = 2048;

    explicit SerialRelay(QObject* parent = nullptr);
    ~SerialRelay() override;

    // Opens COM1; false when it cannot (missing, busy) or when COM1 names
    // no device (QUORI_COM1 unset or empty).
    bool open();
    // Whether COM1 names a device to open.
    static bool hasDevice();
    bool isOpen() const;
    // Releases the port and its lock file.
    void close();

    std::function<void(const QByteArray& bytes)> onRead;

private:
    void dataArrived();
    void gatherStep();
    void portError(int error);

    QSerialPort* port_;
    QTimer* gather_;
    int stepsLeft_ = 0;
    bool closePending_ = false;
};
