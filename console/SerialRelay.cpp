/*
 * Passes bytes arriving on COM1 to onRead in batches. open sets 9600 baud, 8N1, no flow control,
 * then lowers DTR and RTS. Each burst starts a two-step single-shot gather, and later bytes wait
 * in the buffer until the last step reads them all. Errors showing the line has gone close the
 * port through a deferred call.
 */
#include "console/SerialRelay.h"

#include "platform/serial/SerialDevicePath.h"

#include <QSerialPort>
#include <QTimer>

SerialRelay::SerialRelay(QObject* parent)
    : QObject(parent), port_(new QSerialPort(this)), gather_(new QTimer(this))
{
    setObjectName(QStringLiteral("XModem1"));
    gather_->setSingleShot(true);
    gather_->setInterval(GatherStepMs);
    connect(gather_, &QTimer::timeout, this, [this] { gatherStep(); });
    connect(port_, &QSerialPort::readyRead, this, [this] { dataArrived(); });
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) { portError(e); });
}

SerialRelay::~SerialRelay() = default;

bool SerialRelay::open()
{
    if (port_->isOpen())
        return true;
    const QString device = SerialDevicePath(QStringLiteral("COM1"));
    if (device.isEmpty())
        return false;
    port_->setPortName(device);
    port_->setBaudRate(QSerialPort::Baud9600);
    port_->setDataBits(QSerialPort::Data8);
    port_->setParity(QSerialPort::NoParity);
    port_->setStopBits(QSerialPort::OneStop);
    port_->setFlowControl(QSerialPort::NoFlowControl);
    port_->setReadBufferSize(InputBufferBytes);
    if (!port_->open(QIODevice::ReadWrite))
        return false;
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    return true;
}

bool SerialRelay::hasDevice()
{
    return !SerialDevicePath(QStringLiteral("COM1")).isEmpty();
}

bool SerialRelay::isOpen() const
{
    return port_->isOpen();
}

void SerialRelay::close()
{
    gather_->stop();
    stepsLeft_ = 0;
    if (port_->isOpen())
        port_->close();
}

void SerialRelay::dataArrived()
{
    if (stepsLeft_ > 0)
        return; // a gather is running: it takes these bytes too
    // The bytes are read about two GatherStepMs intervals after the first byte of a burst.
    stepsLeft_ = 2;
    gather_->start();
}

void SerialRelay::gatherStep()
{
    if (--stepsLeft_ > 0) {
        gather_->start();
        return;
    }
    // The port may have been closed between the arrival of the bytes and this step.
    if (!port_->isOpen())
        return;
    const QByteArray bytes = port_->readAll();
    // Without an onRead callback, the bytes read are discarded.
    if (onRead)
        onRead(bytes);
}

void SerialRelay::portError(int error)
{
    // A line that is gone reports the same error at every poll: close it
    // once, from the loop rather than inside the port's own notification.
    const bool lineGone = error == QSerialPort::ResourceError || error == QSerialPort::ReadError;
    // Other errors are ignored, and only one close is queued at a time.
    if (!lineGone || !port_->isOpen() || closePending_)
        return;
    closePending_ = true;
    QTimer::singleShot(0, this, [this] {
        closePending_ = false;
        gather_->stop();
        stepsLeft_ = 0;
        if (port_->isOpen())
            port_->close();
    });
}
