/*
 * Checks the byte layout of each packet the center builds, the splitting of data into chunks, and
 * the parsing of center replies.
 */
#include "ProtocolTestBytes.h"
#include "engine/protocol/CenterPackets.h"

#include <gtest/gtest.h>

namespace {

const QByteArray Id = "bvgprs01";
const QByteArray Password = "704918";

// Most expected values are a type byte, then an 8-byte ID field, then a status, the password or a
// payload; the data chunk is only a type byte and its bytes.
TEST(CenterPackets, EveryReplyAndRequestHasItsLayout)
{
    const struct {
        const char* name;
        QByteArray built;
        QByteArray expected;
    } cases[] = {
        {"TCP login accepted", BuildTcpLoginAccepted(Id, 0x01020304, 0xA0B0C0D0),
         hex("01") + Id + hex("01 01 02 03 04 a0 b0 c0 d0")},
        {"UDP login accepted", BuildUdpLoginAccepted(Id), hex("01") + Id + hex("01")},
        {"wrong password", BuildLoginRefused(Id), hex("01") + Id + hex("00")},
        {"heartbeat accepted", BuildHeartbeatAccepted(Id), hex("02") + Id + hex("01")},
        {"re-login request", BuildReloginRequest(Id), hex("02") + Id + hex("02")},
        {"anonymous re-login request", BuildAnonymousReloginRequest(), hex("02 00 00 00 00 00 00 00 00 02")},
        {"logout accepted", BuildLogoutAccepted(Id), hex("03") + Id + hex("01")},
        {"ping", BuildPing(Id, Password), hex("05") + Id + Password},
        {"remote request, configuration", BuildRemotePacket(rtConfig, Id, Password, hex("4f 01 02")),
         hex("10") + Id + Password + hex("4f 01 02")},
        {"remote request, upgrade, empty payload", BuildRemotePacket(rtUpgrade, Id, Password, {}), hex("11") + Id + Password},
        {"remote request, expansion", BuildRemotePacket(rtExpansion, Id, Password, hex("03")), hex("20") + Id + Password + hex("03")},
        {"data chunk", BuildDataPacket(ptData2, hex("00 ff")), hex("5b 00 ff")},
        {"short ID and password are padded", BuildPing("ab", "1"), hex("05 61 62 00 00 00 00 00 00 31 00 00 00 00 00")},
        {"long ID is cut", BuildHeartbeatAccepted("bvgprs01xyz"), hex("02") + Id + hex("01")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.built, c.expected) << c.name;
    // The fixed lengths in LinkLayout must match built packets: 1+8+1+4+4 = 18 bytes for the TCP
    // login reply and 1+8+6 = 15 for the ping.
    EXPECT_EQ(BuildTcpLoginAccepted(Id, 0, 0).size(), LinkLayout::TcpLoginReplyLength);
    EXPECT_EQ(BuildPing(Id, Password).size(), LinkLayout::PingLength);
}

// Every chunk is one type byte plus up to 1080 data bytes. An empty payload still gives one chunk
// holding only the type byte, and 2161 bytes give 1080, 1080 and 1.
TEST(BuildDataChunks, CutsAtMost1080BytesPerChunk)
{
    const struct {
        qsizetype payload;
        QList<qsizetype> chunkSizes; // data bytes per chunk
    } cases[] = {
        {0, {0}}, {1, {1}}, {1080, {1080}}, {1081, {1080, 1}}, {2160, {1080, 1080}}, {2161, {1080, 1080, 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payload);
        QByteArray payload;
        for (qsizetype i = 0; i < c.payload; ++i)
            payload.append(char(i * 7));
        const QList<QByteArray> chunks = BuildDataChunks(ptData3, payload);
        ASSERT_EQ(chunks.size(), c.chunkSizes.size());
        QByteArray joined;
        for (qsizetype i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].size(), c.chunkSizes[i] + 1);
            EXPECT_EQ(chunks[i].at(0), char(ptData3));
            // Joining the chunks without their type bytes must rebuild the payload exactly.
            joined += chunks[i].mid(1);
        }
        EXPECT_EQ(joined, payload);
    }
}

TEST(ParseCenterReply, ReadsTypeIdAndStatusOfWholeReplies)
{
    const auto login = ParseCenterReply(BuildTcpLoginAccepted(Id, 7, 8));
    ASSERT_TRUE(login);
    EXPECT_EQ(login->type, ptLogin);
    EXPECT_EQ(login->id, Id);
    EXPECT_EQ(login->status, lsAccepted);

    // The anonymous request, built with eight zero ID bytes, parses to the ID that
    // AnonymousDtuId() returns.
    const auto anonymous = ParseCenterReply(BuildAnonymousReloginRequest());
    ASSERT_TRUE(anonymous);
    EXPECT_EQ(anonymous->id, AnonymousDtuId());
    EXPECT_EQ(anonymous->status, lsRelogin);

    // The refusal cut to 9 of its 10 bytes, or no bytes at all, yields no reply.
    EXPECT_FALSE(ParseCenterReply(BuildLoginRefused(Id).left(9)));
    EXPECT_FALSE(ParseCenterReply({}));
}

} // namespace
