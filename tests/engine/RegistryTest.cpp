/*
 * Tests for the engine's DTU registry. They cover registration and its validation order, the order
 * IDAt reports and exact-case lookup. They also cover removal, online counts, the fields
 * GetDTUInfo fills and pending data that can be taken only once. Each TEST_F works on its own
 * fixture instance, so every test starts from the registry the fixture provides.
 */
#include "EngineFixture.h"

using RegistryTest = ControlFixture;

TEST_F(RegistryTest, KeepsIdsSortedAndLooksThemUpExactly)
{
    // IDs are registered out of order, so the positions checked below show that the registry sorts
    // them rather than keeping arrival order.
    for (const char* id : {"ABC00002", "ABC00001", "ABC00003", "abc00001"})
        ASSERT_EQ(engine().RegisterDTU(id, "123456"), 0) << id;
    EXPECT_EQ(engine().IDAt(0), "ABC00001");
    EXPECT_EQ(engine().IDAt(1), "ABC00002");
    EXPECT_EQ(engine().IDAt(2), "ABC00003");
    EXPECT_EQ(engine().IDAt(3), "abc00001"); // lower case sorts after upper case
    // An index outside 0..count-1, at either end, gives an empty string instead of failing.
    EXPECT_EQ(engine().IDAt(-1), "");
    EXPECT_EQ(engine().IDAt(4), "");
    EXPECT_EQ(engine().IndexOfDTU("ABC00003"), 2);
    // Lookup is case-sensitive: "Abc00001" matches neither stored spelling, so the result is -1.
    EXPECT_EQ(engine().IndexOfDTU("Abc00001"), -1);
    // The two spellings that differ only in case are separate entries, not one DTU.
    EXPECT_NE(engine().FindDTU("abc00001"), engine().FindDTU("ABC00001"));
}

TEST_F(RegistryTest, AddChecksInOrderAndRecordsErrors)
{
    // Each row holds the inputs, the expected return and the LastErrorCode left afterward. The
    // last row expects 0 right after the -3 row, so a success clears an earlier error.
    struct Case {
        const char* id;
        const char* pwd;
        int result;
        int error;
    } cases[] = {
        {"ABC00001", "123456", 0, 0},
        {"ABC0001", "12345", -1, 1001},   // ID checked first
        {"ABC000011", "123456", -1, 1001},
        {"ABC00002", "1234567", -2, 1002},
        {"ABC00001", "12345", -2, 1002},  // password before duplicate
        {"ABC00001", "654321", -3, 1003},
        {"ABC00002", "123456", 0, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(engine().RegisterDTU(c.id, c.pwd), c.result) << c.id << " " << c.pwd;
        EXPECT_EQ(engine().LastErrorCode, c.error) << c.id << " " << c.pwd;
    }
    // Only the two accepted rows count, and the failed attempts add nothing.
    EXPECT_EQ(engine().CountDTUs(), 2);
}

TEST_F(RegistryTest, RemoveAndCounts)
{
    EXPECT_EQ(engine().CountOnline(), 0);
    // Removing everything from an empty registry is harmless and leaves the count at 0.
    engine().RemoveAllDTUs();
    EXPECT_EQ(engine().CountDTUs(), 0);
    engine().RegisterDTU("ABC00001", "123456");
    engine().RegisterDTU("ABC00002", "123456");
    // Online state is just the Status field, so setting it directly is enough for CountOnline and
    // IsOnline.
    engine().FindDTU("ABC00002")->Status = csOnline;
    EXPECT_EQ(engine().CountOnline(), 1);
    EXPECT_TRUE(engine().IsOnline("ABC00002"));
    EXPECT_FALSE(engine().IsOnline("ABC00001"));

    // The error is cleared first so the next check shows that removing an unknown ID returns -1
    // without recording any code.
    engine().SetLastError(0, QString());
    EXPECT_EQ(engine().RemoveDTU("ABC00009"), -1);
    EXPECT_EQ(engine().LastErrorCode, 0); // nothing recorded
    EXPECT_EQ(engine().RemoveDTU("ABC00001"), 0);
    EXPECT_EQ(engine().CountDTUs(), 1);
    // Removing everything also drops the online DTU, so the online count falls back to 0.
    engine().RemoveAllDTUs();
    EXPECT_EQ(engine().CountDTUs(), 0);
    EXPECT_EQ(engine().CountOnline(), 0);
}

TEST_F(RegistryTest, InfoOfANeverLoggedInDtuAndOfAnUnknownOne)
{
    engine().RegisterDTU("ABC00001", "123456");
    DTUInfo info;
    // Status is preset to a nonzero value so the check below proves that GetDTUInfo overwrites it.
    info.Status = 77;
    EXPECT_EQ(engine().GetDTUInfo("ABC00001", info), 0);
    EXPECT_EQ(info.Protocol, "TCP Ver=");
    EXPECT_EQ(info.Status, 0);
    EXPECT_TRUE(info.Logon_Time.isEmpty());
    EXPECT_TRUE(info.Update_Time.isEmpty());
    EXPECT_EQ(info.SendCount, 0);
    EXPECT_EQ(info.ReadCount, 0);

    DTUInfo unknown;
    // A string and a number are preset to show which fields an unknown ID resets: the string is
    // cleared, the number is kept.
    unknown.PhoneNo = "x";
    unknown.Sin_Port = 5;
    EXPECT_EQ(engine().GetDTUInfo("ABC00009", unknown), -1);
    EXPECT_TRUE(unknown.PhoneNo.isEmpty());
    EXPECT_EQ(unknown.Sin_Port, 5); // numbers are not written
}

TEST_F(RegistryTest, LengthReadsOfUnknownIdsRecord1004)
{
    engine().RegisterDTU("ABC00001", "123456");
    EXPECT_EQ(engine().PendingDataLen("ABC00009"), -1);
    EXPECT_EQ(engine().LastErrorCode, 1004);
    EXPECT_EQ(engine().LastErrorText, QStringLiteral("队列中没有找到DTUID=ABC00009的DTU"));
    // A successful registration resets the code to 0, so the 1004 seen next comes from
    // RemoteReplyLen and is not left over.
    engine().RegisterDTU("ABC00002", "123456");
    EXPECT_EQ(engine().LastErrorCode, 0);
    EXPECT_EQ(engine().RemoteReplyLen("ABC00009", 16), -1);
    EXPECT_EQ(engine().LastErrorCode, 1004);
    // A known ID with nothing stored for that type gives length 0, not an error.
    EXPECT_EQ(engine().RemoteReplyLen("ABC00001", 6), 0);
}

TEST_F(RegistryTest, PendingDataIsTakenOnceAndCutByLength)
{
    engine().RegisterDTU("ABC00001", "123456");
    engine().FindDTU("ABC00001")->PendingData = QByteArray("12345");
    EXPECT_EQ(engine().PendingDataLen("ABC00001"), 5);
    QByteArray out;
    // Asking for 2 of the 5 bytes returns "12", and the length is 0 afterward. The take empties
    // the whole buffer, and the other 3 bytes are gone.
    EXPECT_EQ(engine().TakePendingData("ABC00001", 2, out), 0);
    EXPECT_EQ(out, "12");
    EXPECT_EQ(engine().PendingDataLen("ABC00001"), 0);
    EXPECT_EQ(engine().TakePendingData("ABC00009", 2, out), -1);
}
