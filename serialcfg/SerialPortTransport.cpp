/*
 * Sends and reads on the QSerialPort the window owns. Before each send it clears the frame mask,
 * and it hands every piece it reads to that mask, so lastFrames always describes the bytes just
 * returned.
 */
#include "serialcfg/SerialPortTransport.h"

#include <QSerialPort>

bool SerialPortTransport::send(const QByteArray& request)
{
    if (!port_.isOpen()) {
        if (portClosed)
            portClosed();
        return false;
    }
    received_.forget();
    port_.write(request);
    // Out now, while the wait that follows reads the answer.
    port_.flush();
    return true;
}

bool SerialPortTransport::read(QByteArray& bytes)
{
    if (!port_.isOpen() || port_.bytesAvailable() <= 0)
        return false;
    bytes = port_.readAll();
    lastFrames_ = received_.take(bytes);
    return !bytes.isEmpty();
}

void SerialPortTransport::beginOperation()
{
    if (beforeOperation)
        beforeOperation();
}
