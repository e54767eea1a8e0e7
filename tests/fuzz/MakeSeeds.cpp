// Writes the seed corpora of the fuzz targets, built from the protocol's
// own packet builders: quorifuzz_seeds <corpus folder>. Run again after a
// change of the input forms; the files it writes are kept in the repository.
#include "FuzzWorld.h"

#include "engine/KPZCameraController.h"
#include "engine/protocol/CenterPackets.h"
#include "engine/protocol/DtuPackets.h"
#include "engine/protocol/LoginPacket.h"
#include "engine/protocol/ProbePackets.h"
#include "engine/protocol/TcpFraming.h"

#include <QDir>
#include <QFile>
#include <cstdio>

using namespace quorifuzz;

namespace {

// One script input, written operation by operation.
class Script {
public:
    // The first byte of every script is the host byte, which FuzzWorld::runScript reads before any
    // operation; it defaults to 0, and the host-mode seeds below pack one of the host's constants
    // above the low three bits and a number 0–7 into them.
    Script(Flavour flavour, uint8_t hostMode = 0) : flavour_(flavour) { bytes_.append(char(hostMode)); }
    Script& read(int slot, const QByteArray& bytes)
    {
        // A read is one operation byte followed by its bytes as an encoded chunk, so a single
        // script can carry any number of reads on any slot.
        return op(OpKind::TcpRead, slot, false).chunk(bytes);
    }
    Script& readThenClose(int slot, const QByteArray& bytes)
    {
        // Like read(), but encoded with the TcpReadClose kind, so the bytes arrive and the
        // connection then closes.
        return op(OpKind::TcpReadClose, slot, false).chunk(bytes);
    }
    Script& drop(int slot, bool asError)
    {
        // A drop carries no chunk; `asError` rides in the variant bit of the operation byte, the
        // only place any operation here sets it.
        return op(OpKind::TcpDrop, slot, asError);
    }
    Script& datagram(int sender, const QByteArray& bytes)
    {
        // `sender` picks one of the kUdpSenders (3) senders, so only 0–2 make sense here.
        return op(OpKind::UdpDatagram, sender, false).chunk(bytes);
    }
    // The frames of `packets` as one stream, cut into reads at `cuts`.
    Script& stream(int slot, const QList<QByteArray>& packets, QList<qsizetype> cuts)
    {
        // All packets are framed first so that the cuts can fall anywhere, inside a frame head or
        // across two frames.
        QByteArray all;
        for (const QByteArray& p : packets)
            all += FramePacket(p);
        qsizetype at = 0;
        // Appending the stream's end makes the last piece run to the end; `cuts` is a copy, so the
        // caller's list is untouched. Cuts are absolute offsets and must ascend and stay within
        // the stream. With a 40-byte stream and cuts {1, 9, 20}, the reads are bytes 0–1, 1–9,
        // 9–20 and 20–40.
        cuts << all.size();
        for (qsizetype cut : cuts) {
            read(slot, all.mid(at, cut - at));
            at = cut;
        }
        return *this;
    }
    const QByteArray& bytes() const { return bytes_; }

private:
    Script& op(OpKind kind, int slot, bool variant)
    {
        // EncodeOp packs kind, slot, flavour and variant into the single byte the script reader
        // decodes, so the flavour given to the constructor must match the target the seed is
        // written for.
        bytes_.append(char(EncodeOp(kind, slot, flavour_, variant)));
        return *this;
    }
    Script& chunk(const QByteArray& bytes)
    {
        bytes_ += EncodeChunk(bytes);
        return *this;
    }
    Flavour flavour_;
    QByteArray bytes_;
};

// Set by main() before any seed is written; every write() resolves its target folder against it.
QDir outDir;
int written = 0;

// Each target gets its own subfolder, made on demand, and each seed is named "seed-" plus `name`;
// a second write with the same target and name overwrites the first.
void write(const QString& target, const QString& name, const QByteArray& bytes)
{
    outDir.mkpath(target);
    QFile f(outDir.filePath(target + "/seed-" + name));
    // A failed open or a short write ends the program with status 1, so a run that prints its
    // count has written every seed in full.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(f.fileName()));
        std::exit(1);
    }
    ++written;
}

// Phone, heartbeat interval and extra info are fixed, so seeds differ only in ID, password,
// identity, version and length; a shorter `length` such as ThroughPhoneLength gives a login cut
// off partway.
QByteArray login(const QByteArray& id, const QByteArray& pwd, const QByteArray& identity = {},
                 const QByteArray& version = {}, qsizetype length = LoginLayout::FullLength)
{
    LoginPacketFields f;
    f.id = id;
    f.password = pwd;
    f.phone = "13900000000";
    f.heartbeatInterval = 30;
    f.identity = identity;
    f.version = version;
    f.extraInfo = "AB";
    return BuildLoginPacket(f, length);
}

QByteArray jpegChunk(quint16 frame, const QByteArray& chunk)
{
    // A fixed five-byte head, then the frame number big-endian, then the chunk: frame 258 gives
    // the bytes 0x01 0x02 after the head.
    QByteArray p("\xFF\xFF\xFF\xFF" "S", 5);
    p.append(char(frame >> 8));
    p.append(char(frame & 0xFF));
    return p + chunk;
}

// Indexes follow Fleet(); the UDP seeds speak for the DTU at index 3, and index 4 logs in only
// from within a seed.
const FleetDtu& dtu(int i) { return Fleet()[size_t(i)]; }

QByteArray remote(quint8 type, int i, const QByteArray& payload)
{
    // The packet carries the fleet DTU's own ID and password, so it names a registered DTU rather
    // than a stranger.
    return BuildRemotePacket(RemoteType(type), dtu(i).id, dtu(i).password, payload);
}

void tcpSeeds()
{
    // Slots 0–2 hold the fleet's own logged-in connections; a seed that names slots 3–7 gets a
    // new, unbound connection there, as the first seed does when it sends DTU 0's heartbeat on
    // slot 3.
    const QString t = "fuzz_tcp_stream";
    const Flavour f = Flavour::Tcp;
    write(t, "heartbeats", Script(f)
        .read(0, FramePacket(BuildHeartbeat(dtu(0).id, QByteArrayView("temp0001"))))
        .read(1, FramePacket(BuildHeartbeat(dtu(1).id)))
        .read(3, FramePacket(BuildHeartbeat(dtu(0).id))).bytes());
    // The cuts at 1, 9 and 20 split frame heads and bodies across reads, and sequence number 5
    // arrives twice.
    write(t, "data-split", Script(f)
        .stream(1, {BuildDataPacket(ptData, "hello"), BuildTcpSeqData(5, "five"), BuildTcpSeqData(5, "again"),
                    BuildDataPacket(ptData3, "third")}, {1, 9, 20}).bytes());
    // Frame 2 comes twice and the chunks open with FF D8 and close with FF D9, the JPEG start and
    // end markers, with the frames split across three reads.
    write(t, "jpeg", Script(f)
        .stream(2, {BuildDataPacket(ptData2, jpegChunk(1, "\xFF\xD8" "ab")), BuildDataPacket(ptData2, jpegChunk(2, "cd")),
                    BuildDataPacket(ptData2, jpegChunk(2, "dup")), BuildDataPacket(ptData2, jpegChunk(3, "e\xFF\xD9"))},
                {3, 15}).bytes());
    // DTU 4 logs in on a fresh slot with data in the same read and more in a later read; DTU 0
    // then logs in again on slot 3 and sends on its old slot 0.
    write(t, "login-new-connection", Script(f)
        .read(6, FramePacket(login(dtu(4).id, dtu(4).password)) + FramePacket(BuildDataPacket(ptData, "lost")))
        .read(6, FramePacket(BuildDataPacket(ptData, "kept")))
        .read(3, FramePacket(FleetLogin(dtu(0))))
        .read(0, FramePacket(BuildDataPacket(ptData, "on the old one"))).bytes());
    // A wrong password for a fleet DTU, then an unknown ID twice on the same connection.
    write(t, "login-wrong-password", Script(f)
        .read(7, FramePacket(login(dtu(2).id, "badpwd")))
        .read(7, FramePacket(login("steward9", "123456")))
        .read(7, FramePacket(login("steward9", "123456"))).bytes());
    // The same identity login repeated by DTU 1, then DTU 4 with another identity and version.
    write(t, "identity-conflict", Script(f)
        .read(1, FramePacket(login(dtu(1).id, dtu(1).password, "IDENT-A", "V9")))
        .read(1, FramePacket(login(dtu(1).id, dtu(1).password, "IDENT-A", "V9")))
        .read(7, FramePacket(login(dtu(4).id, dtu(4).password, "IDENT-C", "DUZ"))).bytes());
    // The probe arrives unframed on a fresh slot, then framed on a fresh slot and on a logged-in
    // one.
    write(t, "probe", Script(f)
        .read(7, TcpProbeBytes())
        .read(6, FramePacket(BuildProbeRequest()))
        .read(0, FramePacket(BuildProbeRequest())).bytes());
    // Two zero bytes sit between frames, and data follows the logout before a relogin.
    write(t, "small-messages", Script(f)
        .read(0, FramePacket(BuildAlarm(dtu(0).id, 7)) + FramePacket(BuildPingReply(dtu(0).id))
                 + FramePacket(BuildRemoteDataPacket(dtu(0).id, "abc")) + QByteArray(2, '\0')
                 + FramePacket(BuildLogout(dtu(0).id)) + FramePacket(BuildDataPacket(ptData, "after logout")))
        .read(0, FramePacket(FleetLogin(dtu(0)))).bytes());
    write(t, "remote-replies", Script(f)
        .read(1, FramePacket(remote(ptRemoteExpansion, 1, QByteArray::fromHex("0400030001"))))
        .read(2, FramePacket(remote(ptRemoteConfig, 2, QByteArray::fromHex("1041 42"))))
        .read(0, FramePacket(remote(ptRemoteUpgrade, 0, QByteArray::fromHex("060101020 0ff")))).bytes());
    write(t, "camera", Script(f)
        .read(0, FramePacket(BuildDataPacket(ptData, BuildCameraFrame(ccSnapshot, QByteArray(1, '\0')))))
        .read(0, FramePacket(BuildDataPacket(ptData, BuildCameraFrame(ccSecond, {}))))
        .read(0, FramePacket(BuildDataPacket(ptData, BuildCameraFrame(ccImageInfo, QByteArray::fromHex("00 0a000000 0100")))))
        .read(0, FramePacket(BuildDataPacket(ptData, QByteArray(9, 'h') + "\xFF\xD8img\xFF\xD9" + "cc"))).bytes());
    // Only the first four bytes of a frame arrive before the close, leaving a half packet behind;
    // the seed also drops connections with and without error and logs DTU 2 in again on slot 2.
    write(t, "drops", Script(f)
        .readThenClose(0, FramePacket(BuildDataPacket(ptData, "half")).left(4))
        .read(3, FramePacket(FleetLogin(dtu(0))))
        .drop(1, true)
        .drop(2, false)
        .read(2, FramePacket(FleetLogin(dtu(2)))).bytes());
    // Hand-written frame bytes followed by a real frame, or by bytes that no frame covers.
    write(t, "closing-frames", Script(f)
        .read(1, QByteArray::fromHex("0000 0001 07") + FramePacket(BuildDataPacket(ptData, "behind")))
        .read(2, QByteArray::fromHex("0500") + QByteArray(20, 'x'))
        .read(6, QByteArray::fromHex("0000")).bytes());
    // An HTTP request on a fresh slot and on a logged-in DTU's slot, then a login datagram cut at
    // ExtraInfoOffset.
    write(t, "browser-and-udp", Script(f)
        .read(6, "GET / HTTP/1.1\r\n\r\n")
        .read(0, "GET / HTTP/1.1\r\n\r\n")
        .datagram(0, FleetLogin(dtu(1)).left(LoginLayout::ExtraInfoOffset)).bytes());
    write(t, "host-removes", Script(f, (heDataX << 3) | 3)
        .read(1, FramePacket(BuildDataPacket(ptData, "one")) + FramePacket(BuildDataPacket(ptData, "two"))).bytes());
    write(t, "host-closes", Script(f, (heBeat << 3) | 2)
        .read(0, FramePacket(BuildHeartbeat(dtu(0).id)) + FramePacket(BuildHeartbeat(dtu(0).id))).bytes());
    write(t, "host-readds", Script(f, (heLogin << 3) | 7)
        .read(3, FramePacket(FleetLogin(dtu(0))) + FramePacket(BuildDataPacket(ptData, "x"))).bytes());
    // The host's handlers run nested loops: the DTU sends more, goes away
    // and comes back on another connection meanwhile.
    write(t, "host-box-comes-back", Script(f, kNestedLoopTrigger << 3)
        .read(0, FramePacket(BuildDataPacket(ptData, "aaaa")))
        .read(0, FramePacket(BuildDataPacket(ptData, "bbb")) + FramePacket(BuildHeartbeat(dtu(0).id)))
        .readThenClose(0, FramePacket(BuildDataPacket(ptData, "ccc")))
        .read(3, FramePacket(FleetLogin(dtu(0))))
        .read(3, FramePacket(BuildDataPacket(ptData, "ddd"))).bytes());
    // Inside a nested loop: more than a pass takes and half a packet on the
    // old connection, a stranger's wrong login, then the DTU's relogin on a
    // new connection, which takes over what the old one held.
    QByteArray many;
    // One hundred small data frames, followed by the first four bytes of another frame, arrive in
    // a single read.
    for (int n = 0; n < 100; ++n)
        many += FramePacket(BuildDataPacket(ptData, QByteArray::number(n)));
    // The first read enters the host's nested loop; the reads after it arrive while that loop
    // runs.
    write(t, "host-box-relogin-takes-over", Script(f, kNestedLoopTrigger << 3)
        .read(0, FramePacket(BuildDataPacket(ptData, "aaaa")))
        .read(0, many + FramePacket(BuildDataPacket(ptData, "cut")).left(4))
        .read(7, FramePacket(login(dtu(0).id, "badpwd")))
        .read(3, FramePacket(FleetLogin(dtu(0))))
        .read(3, FramePacket(BuildDataPacket(ptData, "after"))).bytes());
    // The host byte adds low bits 4 to the nested-loop trigger; the logout follows data in one
    // read, and the relogin comes on the same slot.
    write(t, "host-box-echo-logout", Script(f, (kNestedLoopTrigger << 3) | 4)
        .read(1, FramePacket(BuildDataPacket(ptData, "x")))
        .read(1, FramePacket(BuildDataPacket(ptData, "y")) + FramePacket(BuildLogout(dtu(1).id)))
        .read(1, FramePacket(FleetLogin(dtu(1)))).bytes());
}

void udpSeeds()
{
    const QString t = "fuzz_udp_datagram";
    const Flavour f = Flavour::Udp;
    // Every datagram speaks for the UDP-logged-in DTU; the sender number varies, so the same DTU
    // appears from up to three addresses.
    const QByteArray id = dtu(3).id;
    write(t, "heartbeats", Script(f)
        .datagram(0, BuildHeartbeat(id, QByteArrayView("temp0001")))
        .datagram(1, BuildHeartbeat(id))
        .datagram(2, BuildHeartbeat(id)).bytes());
    write(t, "data", Script(f)
        .datagram(0, BuildUdpData(ptData, id, "hello"))
        .datagram(1, BuildUdpSeqData(id, 7, "seven"))
        .datagram(0, BuildUdpSeqData(id, 7, "again"))
        .datagram(0, BuildUdpData(ptData2, id, "second"))
        .datagram(0, BuildUdpData(ptData3, id, {}))
        .datagram(2, BuildUdpData(ptData, id, "moved")).bytes());
    // DTU 4's login is cut at ThroughPhoneLength; DTU 0, logged in over TCP, logs in again by
    // datagram.
    write(t, "logins", Script(f)
        .datagram(0, login(dtu(4).id, dtu(4).password, {}, {}, LoginLayout::ThroughPhoneLength))
        .datagram(1, login(dtu(0).id, dtu(0).password))
        .datagram(0, login(dtu(2).id, "badpwd"))
        .datagram(0, login("steward1", "123456")).bytes());
    write(t, "small-messages", Script(f)
        .datagram(0, BuildAlarm(id, 3))
        .datagram(1, BuildPingReply(id))
        .datagram(0, BuildRemoteDataPacket(id, "ignored"))
        .datagram(0, BuildLogout(id))
        .datagram(0, BuildHeartbeat(id)).bytes());
    write(t, "remote-replies", Script(f)
        .datagram(0, remote(ptRemoteExpansion, 3, QByteArray::fromHex("0500010002")))
        .datagram(0, remote(ptRemoteConfig, 3, QByteArray::fromHex("104142")))
        .datagram(0, remote(ptRemoteUpgrade, 3, QByteArray::fromHex("2001")))
        .datagram(0, remote(ptRemoteExpansion, 3, QByteArray::fromHex("f1"))).bytes());
    // A probe request, a probe answer and a single unframed byte.
    write(t, "probe", Script(f)
        .datagram(0, BuildProbeRequest())
        .datagram(1, BuildProbeAnswer())
        .datagram(0, QByteArray::fromHex("f0")).bytes());
    // A UDP-flavoured script may still read TCP slots: the UDP DTU's heartbeat arrives on a fresh
    // TCP slot.
    write(t, "tcp-mixed", Script(f)
        .read(5, FramePacket(BuildHeartbeat(id)))
        .read(0, FramePacket(BuildHeartbeat(dtu(0).id)))
        .datagram(0, BuildHeartbeat(id)).bytes());
    write(t, "host-pings", Script(f, (heBeat << 3) | 6)
        .datagram(0, BuildHeartbeat(id))
        .datagram(0, BuildPingReply(id)).bytes());
    write(t, "host-box", Script(f, (kNestedLoopTrigger << 3) | 1)
        .datagram(0, BuildUdpData(ptData, id, "aaaa"))
        .datagram(0, BuildUdpData(ptData, id, "bbb"))
        .datagram(1, BuildHeartbeat(id))
        .datagram(0, BuildLogout(id))
        .datagram(0, login(id, dtu(3).password, {}, {}, LoginLayout::ThroughPhoneLength))
        .datagram(0, BuildUdpData(ptData, id, "ddd")).bytes());
}

// Layout: host byte, then udp in bit 0 with the type index above it, then the version length in
// one byte, the version, and the rest as payload. For udp with typeIndex 1 the second byte is
// 0x03; versions longer than 255 bytes would not fit the length byte.
QByteArray remoteInput(uint8_t hostMode, bool udp, int typeIndex, const QByteArray& version, const QByteArray& payload)
{
    QByteArray in;
    in.append(char(hostMode));
    in.append(char((udp ? 1 : 0) | (typeIndex << 1)));
    in.append(char(version.size()));
    return in + version + payload;
}

void remoteSeeds()
{
    const QString t = "fuzz_remote_reply";
    write(t, "io", remoteInput(0, false, 2, "V1", QByteArray::fromHex("0400030001")));
    write(t, "io-wrong-length", remoteInput(0, false, 2, "V1", QByteArray::fromHex("040003000100")));
    write(t, "io-shifted", remoteInput(0, false, 2, "V1 A", QByteArray::fromHex("0200010000")));
    write(t, "di-alarm", remoteInput(0, false, 2, "", QByteArray::fromHex("060101020 0ff")));
    // Built of a three-byte head, three 16-byte records and a two-byte tail.
    QByteArray block = QByteArray::fromHex("160103");
    block += QByteArray::fromHex("0100 00") + QByteArray(13, '\0');
    block += QByteArray::fromHex("03ff 01") + QByteArray(13, '\0');
    block += QByteArray::fromHex("0000 02") + QByteArray(13, '\0');
    block += QByteArray::fromHex("0005");
    write(t, "analogue-block", remoteInput(0, false, 2, "", block));
    write(t, "analogue-list", remoteInput(0, false, 2, "", QByteArray::fromHex("18020400ffff")));
    write(t, "second-port", remoteInput(0, false, 0, "", QByteArray::fromHex("104142")));
    write(t, "second-port-udp", remoteInput(0, true, 0, "", QByteArray::fromHex("104142")));
    write(t, "power-down", remoteInput(0, true, 1, "", QByteArray::fromHex("2001")));
    write(t, "port-switch", remoteInput(0, false, 0, "", QByteArray::fromHex("f0")));
    write(t, "config", remoteInput(0, false, 0, "DUZ", QByteArray::fromHex("7e0102")));
    write(t, "host-removes", remoteInput((heCfgReturn << 3) | 3, false, 0, "", QByteArray::fromHex("f1")));
}

void pageSeeds()
{
    // The first byte is the host byte as in the other targets; the rest is a request path with its
    // HTTP line end and headers. The user-page seeds ask for the second DTU's page, the one
    // kFleetUserPage holds.
    const QString t = "fuzz_status_page";
    write(t, "all", QByteArray(1, '\0') + " HTTP/1.1\r\nHost: x\r\n\r\n");
    write(t, "filter", QByteArray(1, '\0') + "dtu00002.htm HTTP/1.1\r\n\r\n");
    write(t, "wildcard", QByteArray(1, '\0') + "dt*.htm HTTP/1.1\r\n\r\n");
    write(t, "user-page", QByteArray(1, '\0') + "HIS_DTU00002.htm HTTP/1.1\r\n\r\n");
    write(t, "user-page-removed", QByteArray(1, char((heUserClick << 3) | 3)) + "HIS_DTU00002.htm HTTP/1.1\r\n\r\n");
    write(t, "icon", QByteArray(1, '\0') + "favicon.ico HTTP/1.1\r\n\r\n");
    write(t, "query", QByteArray(1, '\0') + "x?y.htm HTTP/1.1\r\n\r\n");
}

// OPC client reads, each behind its length (2 bytes, little-endian); a
// read followed by `pause` gets bit 15 (the client pauses longer than the
// framer waits), by `shortPause` bit 14 (50 ms).
const QByteArray pause = "<pause>";
const QByteArray shortPause = "<50ms>";
// The marker strings never reach the input themselves; each only sets a flag on the length of the
// read before it.
QByteArray opcReads(const QList<QByteArray>& reads)
{
    QByteArray input;
    for (qsizetype i = 0; i < reads.size(); ++i) {
        const QByteArray& read = reads[i];
        if (read == pause || read == shortPause)
            continue;
        int length = int(read.size());
        // value() returns an empty array past the end, so the last read gets no flag. A 14-byte
        // read followed by `pause` is written as 0x0E 0x80. Lengths must stay below 0x4000, or
        // they would run into the flag bits.
        if (reads.value(i + 1) == pause)
            length |= 0x8000;
        else if (reads.value(i + 1) == shortPause)
            length |= 0x4000;
        input += char(length & 0xff) + QByteArray(1, char(length >> 8)) + read;
    }
    return input;
}

void opcSeeds()
{
    const QString t = "fuzz_opc_command";
    write(t, "outputs", opcReads({"DTU00001.DO1=1\r\nDTU00001.do2=0\r\n"}));
    write(t, "no-line-end", opcReads({"DTU00001.COMSTR= text \x80\xFF", "DTU00002.DO1=0"}));
    write(t, "line-ends", opcReads({"\r\nDTU00001.DO2=1\nDTU00001.DO1\rDTU00001xcomstr=a=b\r\n"}));
    // A value of 1080 bytes ends its line in one read; the 1100-byte one below runs on over two
    // more reads.
    write(t, "longest-value", opcReads({"DTU00001.COMSTR=" + QByteArray(1080, 'v') + "\r\n"}));
    write(t, "refused-over-reads",
          opcReads({"DTU00001.COMSTR=" + QByteArray(1100, 'v'), "vv=1", "v\r\nDTU00001.DO1=1\r\n"}));
    write(t, "one-a-write",
          opcReads({"DTU00001.COMSTR=abc", shortPause, "DTU00001.DO1=1", shortPause, "DTU00001.DO2=1", pause,
                    "DTU00001.DO1=0", shortPause, "DTU00001.DO2=0"}));
    write(t, "line-cut-by-pauses",
          opcReads({"DTU00001.DO1=0\r\n", "DTU00001.COMSTR=SET 10", pause, "00\r\nDTU00001.DO1=1", pause}));
    write(t, "first-line-in-pieces",
          opcReads({"DTU00001.COM", shortPause, "STR=SET 1", shortPause, "000", shortPause, "\r\n"}));
}

// [plant][secret][value length][cut 1][cut 2][gaps][shape], then steps of
// [step][chunk] (DialogReplyFuzz.cpp).
QByteArray dialogInput(int plant, int cut1, int cut2, int gaps, const QList<QPair<int, QByteArray>>& steps,
                       int shape = 0)
{
    // Header: plant, secret 0, value length 5, both cuts, gaps and shape, seven bytes in all; each
    // step then adds its step byte and the chunk encoded as in the scripts.
    QByteArray in;
    in.append(char(plant)).append(char(0)).append(char(5)).append(char(cut1)).append(char(cut2)).append(char(gaps));
    in.append(char(shape));
    for (const auto& [step, bytes] : steps)
        in += char(step) + quorifuzz::EncodeChunk(bytes);
    return in;
}

void dialogSeeds()
{
    const QString t = "fuzz_dialog_replies";
    const QByteArray oneByte = QByteArray::fromHex("A0" "00023001" "00093E") + "ABC00001";
    const QByteArray twoByte = QByteArray::fromHex("E000" "0003" "0030" "01" "000A" "0031") + "ABC00001";
    // The DTUs of the target: standard, eDTU (one-byte), ARM32, broadcast,
    // cellular (two-byte).
    const char* names[] = {"standard", "edtu", "arm32", "broadcast", "cellular"};
    // The first two DTUs (standard, eDTU) take the one-byte layout and the other three the
    // two-byte one, for both the reply and the ack.
    const auto replyOf = [&](int dtu) { return dtu < 2 ? oneByte : twoByte; };
    const auto ackOf = [](int dtu) { return dtu < 2 ? QByteArray::fromHex("F0") : QByteArray::fromHex("00F0"); };
    // noPlant is ORed into the plant byte; download and storedFirst are ORed into a step byte
    // whose low bits hold the DTU index.
    constexpr int noPlant = 0x80, download = 0x08, storedFirst = 0x10;
    for (int dtu = 0; dtu < 5; ++dtu) {
        const QString name = QString::fromLatin1(names[dtu]);
        // Neighbours wrap around: for DTU 4, `next` is 0 and `after` is 1, so every planted seed
        // mixes in two other DTUs.
        const int next = (dtu + 1) % 5;
        const int after = (dtu + 2) % 5;
        write(t, name + "-reply", dialogInput(dtu | noPlant, 0, 0, 0, {{dtu, replyOf(dtu)}}));
        write(t, name + "-stored-first", dialogInput(dtu | noPlant, 0, 0, 0, {{dtu | storedFirst, replyOf(dtu)}}));
        write(t, name + "-ack-then-reply",
              dialogInput(dtu | noPlant, 0, 0, 0, {{dtu, ackOf(dtu)}, {dtu | storedFirst, replyOf(dtu)}}));
        write(t, name + "-planted", dialogInput(dtu, 0, 0, 0, {{next, replyOf(next)}}));
        // Cut in its record head and in its value, pieces of two other DTUs
        // before and between, the middle piece taken by the version query.
        write(t, name + "-planted-cut-twice",
              dialogInput(dtu, 0x80 | 1, 0x80 | 4, 0x01 | 0x04 | 0x10 | 0x80,
                          {{next, replyOf(next)}, {after | download, ackOf(after)}, {next | storedFirst, ackOf(next)}}));
        // Cut in its head and behind the plain record, an overlong last
        // record, the DTU's own reply and a login between, the rest lost.
        write(t, name + "-planted-own-login-overlong",
              dialogInput(dtu, 0x80 | 1, 0x80 | 5, 0x04 | 0x10,
                          {{dtu, replyOf(dtu)}, {dtu | storedFirst, ackOf(dtu)}}, 0x01 | 0x02 | 0x04 | 0x08));
    }
    // Both version seeds plant nothing and send one download step, for DTU 0 and DTU 2.
    write(t, "one-byte-version", dialogInput(noPlant, 0, 0, 0, {{download, QByteArray("\x06V1.8.3")}}));
    write(t, "arm-version", dialogInput(noPlant, 0, 0, 0, {{2 | download, QByteArray::fromHex("E0010A0000") + "ARM-3.4"}}));
}

} // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the corpus folder; anything else exits with status 2 before a file is
    // touched.
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    outDir = QDir(QString::fromLocal8Bit(argv[1]));
    tcpSeeds();
    udpSeeds();
    remoteSeeds();
    pageSeeds();
    opcSeeds();
    dialogSeeds();
    // The count covers every target, since each successful write() adds one.
    std::printf("%d seeds written\n", written);
    return 0;
}
