#pragma once
// A device on a serial line, for the serial tool's tests: the master side of
// a pseudo-terminal pair (the tool opens the slave by its path) speaking
// serial configuration frames. It cuts the frames out of what arrives,
// records the request each carries (command word and payload, as the
// two-byte protocol's builders of TwoByteAnswers.h make them), and answers
// from an answer table (AnswerTable.h) with raw line bytes: a framed
// acknowledgement or read reply, noise before a frame, a wrong sum, bytes
// that come late. Bytes outside any frame are the tool's transparent data:
// recorded, and echoed back while `echo` is on.
//
// A pseudo-terminal carries bytes only: it has no baud rate, no parity and
// no modem lines, so nothing here can show the port's timing, its parity or
// its RTS line.
//
// Time: with a TestWaitClock (useClock) answers follow the tool's waits in
// virtual time, and the clock moves on only once every byte the tool wrote
// has reached the device and every byte the device sent has been taken by
// the tool's port.
#include "support/AnswerTable.h"
#include "support/LoopWait.h"
#include "support/PtyPair.h"
#include "support/TestWaitClock.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QSerialPort>
#include <QSocketNotifier>
#include <QThread>
#include <memory>

namespace quoritest {

namespace SerialFrame {

inline QByteArray Word(int w)
{
    QByteArray out(2, '\0');
    out[0] = char((w >> 8) & 0xFF);
    out[1] = char(w & 0xFF);
    return out;
}

// AA 55, LEN, CMD, payload, SUM: built here byte by byte, not with the code
// under test.
inline QByteArray Frame(int command, const QByteArray& payload = {})
{
    const QByteArray body = Word(int(payload.size()) + 4) + Word(command) + payload;
    int sum = 0;
    for (char b : body)
        sum += quint8(b);
    return QByteArray::fromHex("AA55") + body + Word(sum & 0xFFFF);
}

// A framed acknowledgement: 00 F0 accepted, 00 F1 refused.
inline AnswerTable::Answer Ack(int command = 0x00F0)
{
    return AnswerTable::Reply(Frame(command));
}

// A framed read reply: E0 00 and the records.
inline QByteArray ReadReplyBytes(const QByteArray& records)
{
    return Frame(0xE000, records);
}
inline AnswerTable::Answer ReadReply(const QByteArray& records)
{
    return AnswerTable::Reply(ReadReplyBytes(records));
}

} // namespace SerialFrame

class SerialConfigDevice : public TestClockListener, public AnswerTable {
public:
    // What a rule answers: a frame's request, or raw bytes as they came.
    enum Kind { Framed = 0, Raw = 1 };

    SerialConfigDevice() : AnswerTable(Framed)
    {
        notifier_ = std::make_unique<QSocketNotifier>(line_.masterFd(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { takeInput(); });
    }
    ~SerialConfigDevice() override
    {
        if (clock_)
            clock_->remove(this);
    }

    bool isOpen() const { return line_.isOpen(); }
    // The tool opens this (QUORI_COMn, or the path typed as the port name).
    QString path() const { return line_.slavePath(); }

    // Virtual time from `clock`; `port` is the tool's port, whose writes the
    // clock waits for.
    void useClock(TestWaitClock& clock, QSerialPort* port)
    {
        clock_ = &clock;
        port_ = port;
        toolWrote_ = taken_ = 0;
        if (port)
            QObject::connect(port, &QSerialPort::bytesWritten, &context_, [this](qint64 n) { toolWrote_ += n; });
        clock.add(this);
        scheduleOn(&clock);
    }

    // The requests of the frames that came, in order (CMD and payload);
    // every byte that came outside a frame; every byte that came.
    QList<QByteArray> requests;
    QByteArray raw;
    QByteArray received;
    // Raw bytes go back as they came.
    bool echo = false;

    // The device goes away (a USB adapter pulled): its end of the line is
    // closed, and the tool's reads fail from then on.
    void hangUp()
    {
        notifier_.reset();
        line_.closeMaster();
    }

    // Sends bytes on the line now; returns once the tool's end holds them.
    void send(const QByteArray& bytes)
    {
        const int before = line_.pendingAtPort();
        line_.write(bytes);
        // The line hands bytes over asynchronously: wait until they are
        // there, so that the tool's next read is sure to see them.
        QElapsedTimer t;
        t.start();
        while (line_.pendingAtPort() < before + bytes.size() && t.elapsed() < 2000)
            QThread::usleep(50);
    }

    void advanceTo(qint64 now) override { deliverDue(now); }
    bool quiet() const override
    {
        if (port_ && port_->bytesToWrite() > 0)
            return false;
        if (port_ && toolWrote_ != taken_)
            return false;
        return line_.pendingAtPort() == 0;
    }

protected:
    void deliver(const QByteArray& bytes, int) override { send(bytes); }

private:
    void takeInput()
    {
        const QByteArray bytes = line_.readAvailable();
        if (bytes.isEmpty())
            return;
        taken_ += bytes.size();
        received += bytes;
        pending_ += bytes;
        cutFrames();
    }

    void cutFrames()
    {
        for (;;) {
            const qsizetype start = pending_.indexOf(QByteArray::fromHex("AA55"));
            // Bytes before a frame (all of them when none begins, but a last
            // AA that may start one) are raw data.
            qsizetype rawEnd = start >= 0 ? start : pending_.size();
            if (start < 0 && pending_.endsWith(char(0xAA)))
                --rawEnd;
            if (rawEnd > 0)
                takeRaw(pending_.left(rawEnd));
            pending_.remove(0, rawEnd);
            if (start < 0 || pending_.size() < 4)
                return;
            const qsizetype len = quint8(pending_[2]) * 256 + quint8(pending_[3]);
            if (pending_.size() < 2 + len + 2)
                return;
            const QByteArray request = pending_.mid(4, qMax<qsizetype>(len - 2, 0));
            pending_.remove(0, 2 + len + 2);
            requests.append(request);
            answer(Framed, request);
        }
    }

    void takeRaw(const QByteArray& bytes)
    {
        raw += bytes;
        if (echo)
            send(bytes);
        answer(Raw, bytes);
    }

    PtyPair line_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;
    TestWaitClock* clock_ = nullptr;
    QPointer<QSerialPort> port_;
    qint64 toolWrote_ = 0; // since useClock
    qint64 taken_ = 0;     // since useClock
    QObject context_;
};

} // namespace quoritest
