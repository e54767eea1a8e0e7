// The serial tool's frames, as a device on the line may send any bytes:
// the checks of an acknowledgement and of a read reply, the walk of a read
// reply's records, the request a frame carries and the bytes a log line
// hides. Nothing may be read past the input, every place handed back lies
// within it, and a frame that checks good is exactly the frame the tool
// would build of its command and payload. The same bytes, read as a command
// word and a payload, are built into a frame that every check must take
// back unchanged. Whole and cut into pieces as the line may cut them (each
// piece a line of its own), the masking keeps to its bounds: spans inside
// their line, at most two steps a byte, one clear test a record, and with
// no id clear nothing but the heads of read reply frames shows. The
// received-data display, fed the bytes with a password's read reply
// planted among them and cut the same way, keeps its parts and spans inside
// each piece, owes at most one frame, and shows no byte of the password.
#include "PieceChecks.h"
#include "serialcfg/ConfigFrame.h"
#include "serialcfg/ReceivedDataMask.h"
#include "serialcfg/SerialFrameProtocol.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void Fail(const char* what)
{
    std::fprintf(stderr, "serial frame invariant broken: %s\n", what);
    std::abort();
}

quint16 WordAt(QByteArrayView bytes, qsizetype at)
{
    return quint16(quint8(bytes[at]) << 8 | quint8(bytes[at + 1]));
}

// A view handed back lies within the bytes it was taken from.
bool Within(QByteArrayView part, QByteArrayView whole)
{
    if (part.isEmpty())
        return true;
    return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

void CheckRecords(const QList<ParamRecord>& records, QByteArrayView bytes)
{
    for (const ParamRecord& r : records) {
        if (r.valueAt < 0 || r.valueAt + r.value.size() > bytes.size())
            Fail("a record's value lies outside the bytes");
        if (bytes.sliced(r.valueAt, r.value.size()) != QByteArrayView(r.value))
            Fail("a record's value is not the bytes at its place");
    }
}

void CheckHidden(const QList<HiddenBytes>& hidden, QByteArrayView bytes)
{
    for (const HiddenBytes& h : hidden)
        if (h.at < 0 || h.size < 0 || h.at + h.size > bytes.size())
            Fail("hidden bytes outside the line's bytes");
}

// What the device sent, whatever it is.
void CheckReceived(const SerialFrameProtocol& protocol, QByteArrayView reply)
{
    const auto everySecret = [](int) { return true; };

    const int ack = ConfigFrame::EvaluateAck(reply);
    if (ack < -4 || ack > 0)
        Fail("an acknowledgement result out of range");
    if (reply.isEmpty() && ack != -2)
        Fail("an empty reply is not -2");
    if (ack == 0 || ack == -1) {
        // The frame found is the acknowledgement the tool knows, byte for byte.
        const qsizetype start = ConfigFrame::FindStart(reply);
        if (start < 0 || reply.size() - start < 8)
            Fail("an acknowledgement accepted without its frame");
        if (ConfigFrame::Build(ack == 0 ? 0x00F0 : 0x00F1) != reply.sliced(start, 8))
            Fail("an accepted acknowledgement does not rebuild to its bytes");
    }

    const ConfigFrame::ReadCheck check = ConfigFrame::CheckReadReply(reply);
    if (check == ConfigFrame::ReadCheck::Good) {
        // Its sum may overlap its command word in a reply of 6 or 7 bytes:
        // the check is of the received bytes, not of LEN.
        if (reply.size() < 6 || WordAt(reply, 0) != 0xAA55 || WordAt(reply, 4) != 0xE000
            || ConfigFrame::Sum(reply.sliced(2, reply.size() - 4)) != WordAt(reply, reply.size() - 2))
            Fail("a read reply checked good without its head or sum");
        // With a LEN that tells the truth, the reply is the frame of its body.
        if (WordAt(reply, 2) == reply.size() - 4
            && ConfigFrame::Build(0xE000, ConfigFrame::ReadReplyBody(reply)) != reply)
            Fail("a good read reply does not rebuild to its bytes");
        CheckRecords(protocol.records(reply), reply);
    }
    if (!Within(ConfigFrame::ReadReplyBody(reply), reply))
        Fail("a read reply's body lies outside it");
    if (!Within(ConfigFrame::CarriedRequest(reply), reply))
        Fail("a carried request lies outside its frame");
    if (const std::optional<ParamRecord> written = protocol.writtenRecord(reply))
        CheckRecords({*written}, reply);
    CheckHidden(protocol.replyMask([](int) { return true; }).hidden(reply), reply);
    CheckHidden(protocol.secretBytesOfRequest(reply, everySecret), reply);
    // Cut where its first two bytes say.
    QList<qsizetype> cuts;
    for (qsizetype i = 0; i < 2 && i < reply.size(); ++i)
        cuts << quint8(reply[i]) % (reply.size() + 1);
    std::sort(cuts.begin(), cuts.end());
    if (const char* fault = quorifuzz::LinesKeepTheMask(protocol, reply, cuts))
        Fail(fault);
}

// The bytes with a read reply planted where their last byte says, carrying
// the password of 0x0031, fed to the display in pieces cut where their
// first two bytes say: with no id clear, no byte of the password shows.
void CheckDisplay(const SerialFrameProtocol& protocol, QByteArrayView input)
{
    const QByteArray password = "pw!";
    const QByteArray plant = ConfigFrame::Build(0xE000, QByteArray::fromHex("00050031") + password);
    const qsizetype plantAt = input.isEmpty() ? 0 : quint8(input.back()) % (input.size() + 1);
    const QByteArray bytes = input.first(plantAt).toByteArray() + plant + input.sliced(plantAt).toByteArray();
    const qsizetype passwordAt = plantAt + plant.size() - 2 - password.size();
    QList<qsizetype> cuts = {0, bytes.size()};
    for (qsizetype i = 0; i < 2 && i < input.size(); ++i)
        cuts << quint8(input[i]) % (bytes.size() + 1);
    std::sort(cuts.begin(), cuts.end());
    const ReplyMask noneClear = protocol.replyMask([](int) { return false; });
    ReceivedDataMask received;
    for (qsizetype c = 0; c + 1 < cuts.size(); ++c) {
        const QByteArray piece = bytes.sliced(cuts[c], cuts[c + 1] - cuts[c]);
        const QList<ReceivedDataMask::FramePart> frames = received.take(piece);
        qsizetype end = 0;
        for (const ReceivedDataMask::FramePart& f : frames) {
            if (f.at < end || f.size <= 0 || f.at + f.size > piece.size())
                Fail("a frame of the display lies outside its piece or over another");
            end = f.at + f.size;
        }
        if (received.owed() < 0 || received.owed() > 6 + 0xFFFF - 4 + 2)
            Fail("the display owes more than one frame");
        QList<bool> shown(piece.size(), true);
        for (const HiddenBytes& h : ReceivedDataMask::hidden(piece, frames, noneClear)) {
            if (h.at < 0 || h.size <= 0 || h.at + h.size > piece.size())
                Fail("a hidden span of the display lies outside its piece");
            for (qsizetype i = h.at; i < h.at + h.size; ++i)
                shown[i] = false;
        }
        for (qsizetype i = 0; i < password.size(); ++i) {
            const qsizetype at = passwordAt + i - cuts[c];
            if (at >= 0 && at < piece.size() && shown[at])
                Fail("a planted password byte shows in the display");
        }
    }
}

// The bytes as [command word][payload], built as the tool builds a request.
void CheckBuilt(const SerialFrameProtocol& protocol, QByteArrayView input)
{
    if (input.size() < 2 || input.size() - 2 > 0xFFFF - 4)
        return;
    const quint16 command = WordAt(input, 0);
    const QByteArrayView payload = input.sliced(2);
    const QByteArray frame = ConfigFrame::Build(command, payload);
    if (frame.size() != payload.size() + 8 || ConfigFrame::FindStart(frame) != 0)
        Fail("a built frame has the wrong size or start");
    if (ConfigFrame::CarriedRequest(frame) != input)
        Fail("a built frame does not carry its request back");
    const int ack = ConfigFrame::EvaluateAck(frame);
    const int expected = !payload.isEmpty() ? -2 : command == 0x00F0 ? 0 : command == 0x00F1 ? -1 : -3;
    if (ack != expected)
        Fail("a built frame evaluates to another acknowledgement");
    if (command == 0xE000) {
        if (ConfigFrame::CheckReadReply(frame) != ConfigFrame::ReadCheck::Good)
            Fail("a built read reply does not check good");
        if (ConfigFrame::ReadReplyBody(frame) != payload)
            Fail("a built read reply's body is not its payload");
        if (protocol.records(frame) != CfgProtoB::WalkParamRecords(payload, ConfigFrame::HeadSize))
            Fail("a built read reply walks to other records");
    }
    CheckReceived(protocol, frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const SerialFrameProtocol protocol;
    const QByteArrayView input(reinterpret_cast<const char*>(data), qsizetype(size));
    CheckReceived(protocol, input);
    CheckDisplay(protocol, input);
    CheckBuilt(protocol, input);
    return 0;
}
