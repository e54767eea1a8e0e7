// The received-data display's masking, piece by piece: what passes through
// shows, a frame is masked as the frame log masks it, and the rest of a
// frame the piece's end cut hides in the pieces that follow until a send.
#include "support/HexText.h"

#include "dialogs/framework/FrameLog.h"
#include "serialcfg/ConfigFrame.h"
#include "serialcfg/ReceivedDataMask.h"
#include "serialcfg/SerialFrameProtocol.h"

#include <gtest/gtest.h>

using quoritest::H;

namespace {

// 0x0030 is a clear row; every other id (0x0031, a password) hides.
ReplyMask ClearIs0030()
{
    return SerialFrameProtocol().replyMask([](int paramId) { return paramId == 0x0030; });
}

// Each piece's display in hex, "**" for a hidden byte, pieces apart by '|'.
QString Show(ReceivedDataMask& received, const QList<QByteArray>& pieces)
{
    const ReplyMask mask = ClearIs0030();
    QStringList shown;
    for (const QByteArray& piece : pieces)
        shown << FrameLogLine(QString(), piece, ReceivedDataMask::hidden(piece, received.take(piece), mask)).trimmed();
    return shown.join(QLatin1Char('|'));
}

// `n` hidden bytes as Show() writes them.
std::string Stars(int n)
{
    std::string stars;
    for (int i = 0; i < n; ++i)
        stars += i ? " **" : "**";
    return stars;
}

// A read reply: the password "pw!" of 0x0031, then 0x0030's value 0A.
const QByteArray kReply = ConfigFrame::Build(0xE000, H("0005 0031 707721" "0003 0030 0A"));
constexpr qsizetype kPasswordAt = 10; // AA 55 LEN E0 00 and the record's length and id
constexpr qsizetype kPasswordSize = 3;

} // namespace

TEST(ReceivedDataMask, ShowsTransparentDataAndMasksFrames)
{
    struct Case {
        const char* what;
        QList<QByteArray> pieces;
        std::string shown;
    } cases[] = {
        {"transparent text", {"hello"}, "68 65 6C 6C 6F"},
        {"nothing", {QByteArray()}, ""},
        {"a read reply between text", {"ab" + kReply + "cd"},
         "61 62 AA 55 00 10 E0 00 ** ** ** ** ** ** ** 00 03 00 30 0A ** ** 63 64"},
        {"an acknowledgement hides whole", {H("41 AA55 0004 00F0 00F4 42")}, "41 ** ** ** ** ** ** ** ** 42"},
        // Another command's body hides whatever it holds, a reply's head too.
        {"a reply inside another frame", {ConfigFrame::Build(0x0031, H("AA55 0009 E000 0003 0030 0A")) + "z"},
         Stars(6 + 11 + 2) + " 7A"},
        // A reply whose head another frame's bytes took hides through its
        // own end: its password never shows as passed-through data.
        {"a reply begun inside another frame", {H("AA55 0006 00F0 AA55 000B E000 0005 0031 707721 0000") + "z"},
         Stars(21) + " 7A"},
        {"no start", {H("AA 41 55 AA AA 42")}, "AA 41 55 AA AA 42"},
        // A record running past its frame hides, and the rest of the frame.
        {"an overlong record", {H("AA55 000A E000 0009 0030 41 0000 42") + "!"},
         "AA 55 00 0A E0 00 ** ** ** ** ** ** ** ** 21"},
        // A lone start at a piece's end may begin any frame: hidden. Not
        // followed by 55 it gave up its one byte and what follows shows.
        {"a start cut, then no frame", {"x" + H("AA"), H("41 42")}, "78 **|41 42"},
        {"a start cut, then its frame", {"x" + H("AA 55 00"), H("04 00F0 00F4") + "y"}, "78 ** ** **|** ** ** ** ** 79"},
        {"a frame cut within its records", {"a" + kReply.left(12), kReply.mid(12, 3), kReply.mid(15) + "b"},
         "61 AA 55 00 10 E0 00 " + Stars(6) + "|" + Stars(3) + "|" + Stars(5) + " 62"},
    };
    for (const Case& c : cases) {
        ReceivedDataMask received;
        EXPECT_EQ(Show(received, c.pieces), QString::fromStdString(c.shown)) << c.what;
        EXPECT_EQ(received.owed(), 0) << c.what;
    }
}

TEST(ReceivedDataMask, AFrameCutAnywhereHidesItsRestAndShowsWhatFollows)
{
    // The reply cut into three pieces at every pair of places, text after
    // it in the last piece: no password byte shows in any piece, nothing of
    // the frame shows after its first piece, the text shows.
    const QByteArray tail = "tail";
    const ReplyMask mask = ClearIs0030();
    for (qsizetype a = 1; a < kReply.size(); ++a) {
        for (qsizetype b = a; b < kReply.size(); ++b) {
            SCOPED_TRACE(testing::Message() << "cut at " << a << " and " << b);
            ReceivedDataMask received;
            const QList<QByteArray> pieces = {kReply.left(a), kReply.mid(a, b - a), kReply.mid(b) + tail};
            qsizetype offset = 0;
            for (const QByteArray& piece : pieces) {
                const QList<HiddenBytes> hidden = ReceivedDataMask::hidden(piece, received.take(piece), mask);
                QList<bool> shown(piece.size(), true);
                for (const HiddenBytes& h : hidden)
                    for (qsizetype i = h.at; i < h.at + h.size; ++i)
                        shown[i] = false;
                for (qsizetype i = 0; i < piece.size(); ++i) {
                    const qsizetype whole = offset + i;
                    if (whole >= kReply.size())
                        EXPECT_TRUE(shown[i]) << "text byte " << whole - kReply.size();
                    else if (offset > 0 || (whole >= kPasswordAt && whole < kPasswordAt + kPasswordSize))
                        EXPECT_FALSE(shown[i]) << "frame byte " << whole;
                }
                offset += piece.size();
            }
            EXPECT_EQ(received.owed(), 0);
        }
    }
}

TEST(ReceivedDataMask, ASendOrAReopenedPortForgetsWhatACutFrameOwed)
{
    // LEN FFFF: the longest frame owes 64 kB and a few bytes, no more.
    ReceivedDataMask received;
    Show(received, {H("AA55 FFFF E000 0005")});
    EXPECT_EQ(received.owed(), 8 + 0xFFFF - 4 - 8);
    EXPECT_EQ(Show(received, {"still the frame"}).toStdString(), Stars(15));
    received.forget();
    EXPECT_EQ(received.owed(), 0);
    EXPECT_EQ(Show(received, {"ok"}), QStringLiteral("6F 6B"));

    // A start cut before its LEN is forgotten as well.
    Show(received, {H("AA 55")});
    received.forget();
    EXPECT_EQ(Show(received, {H("00 04 41")}), QStringLiteral("00 04 41"));
}
