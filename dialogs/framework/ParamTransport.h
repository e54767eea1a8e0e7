#pragma once
#include <QByteArray>

// What a parameter dialog talks through: it writes a request and later
// reads what came back. The control binds it to the remote channel of one
// DTU; the serial tool binds it to its port. What it reads reaches a log
// line only through the window's ReplyMask, line by line.
// GUI thread.
class ParamTransport {
public:
    virtual ~ParamTransport() = default;

    // Hands the request to the device; a request that cannot go out (the
    // device offline) is dropped here and shows as no reply.
    virtual void write(const QByteArray& request) = 0;
    // Hands the request to the device as write() does. False when it could
    // not go out and the transport has already told the operator why (a
    // closed serial port shows the port's error): the operation then ends
    // there, without a result.
    virtual bool send(const QByteArray& request)
    {
        write(request);
        return true;
    }
    // Takes what the device sent since the last read. False, `bytes`
    // untouched, when nothing came.
    virtual bool read(QByteArray& bytes) = 0;

    // An operation's requests and waits all go to the device it began with,
    // even when the dialog is pointed at another one meanwhile. Between the
    // two calls the transport keeps its device.
    virtual void beginOperation() {}
    virtual void endOperation() {}
};
