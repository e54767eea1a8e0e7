#pragma once
// The firmware download side of a configuration device, for the download
// dialogs' tests: it speaks both download protocols on remote type 17
// (the one-byte generation: 2F 01/02/04; the ARM generation: a command
// word, then 01/02/04), answers the version query on type 16, records
// every download request, block and switch with its virtual arrival time,
// and puts the accepted blocks together again as the image the DTU would
// hold, so a test can compare it with the file.
#include "support/ConfigDevice.h"
#include "support/TestWaitClock.h"

#include <QByteArray>
#include <QList>
#include <map>
#include <optional>

namespace quoritest {

class FirmwareDevice {
public:
    enum class Generation { OneByte, Arm };
    // How the device answers a request: F0, F1, another byte (F2), nothing.
    enum Answer { Accept, Refuse, Other, Ignore };

    struct Block {
        quint32 address = 0; // as the frame gave it: flash address or file offset
        int length = 0;      // the frame's length field
        QByteArray data;
        qint64 at = 0;        // virtual arrival time
        quint16 commandWord = 0; // ARM frames
        bool accepted = false;
    };
    struct Request {
        QByteArray payload; // the whole frame
        QByteArray param;   // what follows the request command (region, or bytes 4 to 7)
        qint64 at = 0;
        quint16 commandWord = 0;
    };

    FirmwareDevice(ConfigDevice& device, Generation generation, TestWaitClock* clock = nullptr)
        : generation_(generation), clock_(clock)
    {
        device.responder = [this](int type, const QByteArray& frame) { return respond(type, frame); };
    }

    // An answer given `delayMs` after the request arrived.
    struct Scripted {
        Answer answer = Accept;
        int delayMs = 0;
    };
    // The answers to the download requests in order; once they are used up,
    // `requestAnswer`.
    QList<Scripted> requestAnswers;
    Answer requestAnswer = Accept;
    Answer blockAnswer = Accept;
    // The answers to the block at an address (or offset), for its arrivals
    // in order; once used up, `blockAnswer`.
    std::map<quint32, QList<Scripted>> blockAnswers;
    Answer switchAnswer = Accept;
    // The reply to the version query; nothing when unset.
    std::optional<QByteArray> versionReply;

    QList<Request> requests;
    QList<Block> blocks; // every block, also refused ones
    QList<qint64> switches;
    int versionQueries = 0;

    QList<Block> acceptedBlocks() const
    {
        QList<Block> out;
        for (const Block& b : blocks)
            if (b.accepted)
                out << b;
        return out;
    }
    QList<quint32> blockAddresses() const
    {
        QList<quint32> out;
        for (const Block& b : blocks)
            out << b.address;
        return out;
    }
    // The accepted blocks laid out from `base` (a block not sent reads as
    // erased flash, 0xFF), `size` bytes long.
    QByteArray image(quint32 base, qsizetype size) const
    {
        QByteArray out(size, char(0xFF));
        for (const Block& b : acceptedBlocks())
            for (qsizetype i = 0; i < b.data.size(); ++i) {
                const qsizetype at = qsizetype(b.address) - base + i;
                if (at >= 0 && at < size)
                    out[at] = b.data[i];
            }
        return out;
    }

private:
    std::optional<ConfigDevice::Answer> respond(int type, const QByteArray& frame)
    {
        const qint64 now = clock_ ? clock_->now() : 0;
        if (type == rtConfig)
            return versionQuery(frame);
        if (type != rtUpgrade || frame.size() < commandSize())
            return std::nullopt;
        const quint16 word = generation_ == Generation::Arm ? quint16(quint8(frame[0]) << 8 | quint8(frame[1])) : 0;
        if (generation_ == Generation::OneByte && quint8(frame[0]) != 0x2F)
            return std::nullopt;
        const qsizetype at = commandSize(); // the request command
        if (frame.size() <= at)
            return std::nullopt;
        const QByteArray body = frame.mid(at + 1);
        switch (quint8(frame[at])) {
        case 0x01: {
            requests.append({frame, body, now, word});
            return ack(requestAnswers.isEmpty() ? Scripted{requestAnswer} : requestAnswers.takeFirst());
        }
        case 0x02: {
            Block b;
            if (body.size() >= 5) {
                b.address = quint32(quint8(body[0])) << 16 | quint32(quint8(body[1])) << 8 | quint8(body[2]);
                b.length = quint8(body[3]) << 8 | quint8(body[4]);
                b.data = body.mid(5);
            }
            b.at = now;
            b.commandWord = word;
            QList<Scripted>& script = blockAnswers[b.address];
            const Scripted a = script.isEmpty() ? Scripted{blockAnswer} : script.takeFirst();
            b.accepted = a.answer == Accept;
            blocks.append(b);
            return ack(a);
        }
        case 0x04:
            switches.append(now);
            return ack({switchAnswer});
        default:
            return std::nullopt;
        }
    }

    std::optional<ConfigDevice::Answer> versionQuery(const QByteArray& frame)
    {
        const QByteArray query =
            generation_ == Generation::OneByte ? QByteArray(1, char(0x0D)) : QByteArray::fromHex("E001");
        if (frame != query)
            return std::nullopt;
        ++versionQueries;
        return versionReply ? ConfigDevice::Reply(*versionReply) : ConfigDevice::Silence();
    }

    ConfigDevice::Answer ack(Scripted a) const
    {
        static const quint8 bytes[] = {0xF0, 0xF1, 0xF2};
        if (a.answer == Ignore)
            return ConfigDevice::Silence();
        QByteArray reply;
        if (generation_ == Generation::Arm)
            reply.append(char(0x00));
        reply.append(char(bytes[a.answer]));
        return {{a.delayMs, reply}};
    }

    qsizetype commandSize() const { return generation_ == Generation::Arm ? 2 : 1; }

    Generation generation_;
    TestWaitClock* clock_;
};

} // namespace quoritest
