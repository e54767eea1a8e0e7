// Firmware images and the download protocols as pure functions: the load
// address trailer and its regions, blocks cut from the image (never read
// past its end), the blank-block rule with its neighbours, the frames of
// both generations, their acknowledgements and version replies; and the
// reading of image files, which never waits on a file that blocks.
#include "support/FifoFile.h"
#include "support/HexText.h"

#include "dialogs/upgrade/FirmwareImage.h"
#include "dialogs/upgrade/ImageReadAside.h"
#include "dialogs/upgrade/UpgradeProtocol.h"

#include <QTemporaryDir>
#include <QFile>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>

using quoritest::H;

namespace {

// An image of `size` bytes of `fill` whose last four bytes carry `address`.
QByteArray ImageAt(quint32 address, qsizetype size, char fill = 0x11)
{
    QByteArray image(size, fill);
    image[size - 4] = char(address & 0xFF);
    image[size - 3] = char((address >> 8) & 0xFF);
    image[size - 2] = char((address >> 16) & 0x0F);
    image[size - 1] = char(0x5A);
    return image;
}

QByteArray Blocks(std::initializer_list<char> fills)
{
    QByteArray image;
    for (char f : fills)
        image += QByteArray(FirmwareImage::BlockSize, f);
    return image;
}

} // namespace

TEST(FirmwareImage, LoadAddressAndRegion)
{
    struct Case {
        const char* name;
        QByteArray image;
        std::optional<quint32> address;
        std::optional<quint8> region;
    };
    QByteArray highNibble = ImageAt(0x81234, 16);
    highNibble[14] = char(0xF8); // only the low four bits count
    const Case cases[] = {
        {"region 1", ImageAt(0x81234, 3000), 0x81234, 1},
        {"first of region 1", ImageAt(0x80000, 8), 0x80000, 1},
        {"last of region 1", ImageAt(0xAFFFF, 8), 0xAFFFF, 1},
        {"first of region 2", ImageAt(0xB0000, 8), 0xB0000, 2},
        {"last of region 2", ImageAt(0xDFFFF, 8), 0xDFFFF, 2},
        {"above", ImageAt(0xE0000, 8), 0xE0000, std::nullopt},
        {"below", ImageAt(0x7FFFF, 8), 0x7FFFF, std::nullopt},
        {"high nibble masked", highNibble, 0x81234, 1},
        {"just the trailer", H("3412085A"), 0x81234, 1},
        {"shorter than the trailer", H("341208"), std::nullopt, std::nullopt},
        {"empty", QByteArray(), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<quint32> address = FirmwareImage::LoadAddress(c.image);
        EXPECT_EQ(address, c.address) << c.name;
        const auto region = address ? FirmwareImage::RegionOf(*address) : std::nullopt;
        EXPECT_EQ(region ? std::optional<quint8>(region->loadRegion) : std::nullopt, c.region) << c.name;
        if (region) {
            EXPECT_EQ(region->base, region->loadRegion == 1 ? 0x80000u : 0xB0000u) << c.name;
        }
    }
    EXPECT_EQ(FirmwareImage::AddressText(0x80400), "80400");
    EXPECT_EQ(FirmwareImage::AddressText(0), "0");
    EXPECT_EQ(FirmwareImage::AddressText(0xB0000), "B0000");
}

TEST(FirmwareImage, BlocksPastTheEndAreErasedFlash)
{
    QByteArray image(3000, 0);
    for (int i = 0; i < image.size(); ++i)
        image[i] = char(i * 7);
    EXPECT_EQ(FirmwareImage::Block(image, 0), image.left(1024));
    EXPECT_EQ(FirmwareImage::Block(image, 1024), image.mid(1024, 1024));
    const QByteArray last = FirmwareImage::Block(image, 2048);
    ASSERT_EQ(last.size(), 1024);
    EXPECT_EQ(last.left(952), image.mid(2048));
    EXPECT_EQ(last.mid(952), QByteArray(72, char(0xFF)));
    // A view of a bigger buffer: only the image's own bytes are taken.
    const QByteArray buffer = image + QByteArray(2000, 0x33);
    EXPECT_EQ(FirmwareImage::Block(QByteArrayView(buffer).first(3000), 2048), last);

    EXPECT_TRUE(FirmwareImage::IsBlankBlock(QByteArray(1024, char(0xFF))));
    QByteArray almost(1024, char(0xFF));
    almost[1023] = char(0xFE);
    EXPECT_FALSE(FirmwareImage::IsBlankBlock(almost));
    EXPECT_FALSE(FirmwareImage::IsBlankBlock(QByteArray(1000, char(0xFF))));
}

TEST(FirmwareImage, BlankBlocksAreSkippedOnlyBetweenBlankNeighbours)
{
    const char F = char(0xFF), D = 0x42;
    struct Case {
        const char* name;
        QByteArray image;
        QList<bool> skipped; // per block
    };
    const Case cases[] = {
        // Blocks 1, 2 and 3 blank: only block 2 has a blank block on both sides.
        {"second, third and the one after blank", Blocks({D, F, F, F, D}), {false, false, true, false, false}},
        {"first block never skipped (no previous yet)", Blocks({F, F, F, D}), {false, true, false, false}},
        {"a lone blank block is sent", Blocks({D, F, D}), {false, false, false}},
        {"long run", Blocks({D, F, F, F, F, D}), {false, false, true, true, false, false}},
        // Near the end the next block is not looked at again: it keeps what
        // it showed last (here blank), so the blank last block is skipped.
        {"last block after a blank run", Blocks({D, F, F, F}), {false, false, true, true}},
        // A short blank tail: the current block is padded with 0xFF.
        {"short blank tail", Blocks({D, F, F, F}) + QByteArray(10, F), {false, false, true, true, true}},
        {"short data tail", Blocks({D, F, F, F}) + QByteArray(10, D), {false, false, true, true, false}},
        {"all blank, two blocks: the next block kept from block 0 is the last one", Blocks({F, F}), {false, true}},
    };
    for (const Case& c : cases) {
        BlankBlockRule rule(c.image);
        QList<bool> skipped;
        for (qsizetype offset = 0; offset < c.image.size(); offset += FirmwareImage::BlockSize)
            skipped << rule.Skip(offset);
        EXPECT_EQ(skipped, c.skipped) << c.name;
    }
}

TEST(FirmwareImage, ReadsAWholeFileWithinTheBuffer)
{
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& bytes) {
        QFile f(dir.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    };
    const QByteArray bytes(100, 'x');
    EXPECT_EQ(FirmwareImage::ReadImageFile(write("fits.bin", bytes), 100), bytes);
    EXPECT_EQ(FirmwareImage::ReadImageFile(write("empty.bin", {}), 100), QByteArray());
    EXPECT_EQ(FirmwareImage::ReadImageFile(write("big.bin", bytes + "y"), 100), std::nullopt);
    EXPECT_EQ(FirmwareImage::ReadImageFile(dir.filePath("missing.bin"), 100), std::nullopt);
    EXPECT_EQ(FirmwareImage::ReadImageFile(dir.path(), 100), std::nullopt); // a folder
    // Read in pieces, whatever its size.
    const QByteArray large = Blocks({0x01, 0x02}).repeated(100);
    EXPECT_EQ(FirmwareImage::ReadImageFile(write("large.bin", large), large.size()), large);
    EXPECT_EQ(FirmwareImage::ReadImageFile(write("large.bin", large), large.size() - 1), std::nullopt);
    // Only a regular file is an image: neither a device nor a FIFO nobody
    // writes to, which is refused without waiting for a writer.
    EXPECT_EQ(FirmwareImage::ReadImageFile("/dev/null", 100), std::nullopt);
    const quoritest::FifoFile fifo(dir.filePath("pipe.bin"));
    ASSERT_TRUE(fifo.made());
    EXPECT_EQ(FirmwareImage::ReadImageFile(fifo.path(), 100), std::nullopt);
    // A read told to stop gives nothing.
    int asked = 0;
    EXPECT_EQ(FirmwareImage::ReadImageFile(write("large.bin", large), large.size(), [&] { return ++asked > 1; }),
              std::nullopt);
}

TEST(FirmwareImage, AReadThatBlocksIsGivenUpWithoutWaitingForIt)
{
    // A read that blocks until released, standing for a file on a hung
    // network share; it outlives the call that gave it up.
    struct Blocked {
        std::mutex mutex;
        std::condition_variable changed;
        bool inside = false;
        bool released = false;
        bool returned = false;
        bool sawGivenUp = false;
    };
    const auto blocked = std::make_shared<Blocked>();
    int looks = 0;
    const std::optional<QByteArray> image = ReadAside(
        [blocked](const std::function<bool()>& givenUp) -> std::optional<QByteArray> {
            std::unique_lock<std::mutex> lock(blocked->mutex);
            blocked->inside = true;
            blocked->changed.notify_all();
            blocked->changed.wait(lock, [&] { return blocked->released; });
            blocked->sawGivenUp = givenUp();
            blocked->returned = true;
            blocked->changed.notify_all();
            return QByteArray("late");
        },
        [&] {
            std::unique_lock<std::mutex> lock(blocked->mutex);
            blocked->changed.wait(lock, [&] { return blocked->inside; });
            return ++looks < 3;
        });
    EXPECT_EQ(image, std::nullopt);
    EXPECT_EQ(looks, 3);
    std::unique_lock<std::mutex> lock(blocked->mutex);
    EXPECT_FALSE(blocked->returned); // given up while the read still blocked
    blocked->released = true;
    blocked->changed.notify_all();
    blocked->changed.wait(lock, [&] { return blocked->returned; });
    EXPECT_TRUE(blocked->sawGivenUp);

    // A read that ends is what the call gives.
    QTemporaryDir dir;
    QFile f(dir.filePath("a.bin"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("abc");
    f.close();
    EXPECT_EQ(ReadImageFileAside(f.fileName(), 10, [] { return true; }), QByteArray("abc"));
}

TEST(UpgradeProtocol, FramesOfBothGenerations)
{
    const QByteArray block(1024, 0x5A);
    EXPECT_EQ(UpgradeProtoA::DownloadRequest(1), H("2F0101"));
    EXPECT_EQ(UpgradeProtoA::DownloadRequest(2), H("2F0102"));
    EXPECT_EQ(UpgradeProtoA::Block(0x80400, block), H("2F02080400" "0400") + block);
    EXPECT_EQ(UpgradeProtoA::SwitchProgram(), H("2F04"));
    EXPECT_EQ(UpgradeProtoA::VersionQuery(), H("0D"));

    EXPECT_EQ(UpgradeProtoB::DownloadRequest(0xE002, H("00000108")), H("E00201" "00000108"));
    EXPECT_EQ(UpgradeProtoB::DownloadRequest(0x002E, H("0800")), H("002E01" "0800"));
    EXPECT_EQ(UpgradeProtoB::Block(0xE002, 0x400, block), H("E00202000400" "0400") + block);
    EXPECT_EQ(UpgradeProtoB::SwitchProgram(0x002E), H("002E04"));
    EXPECT_EQ(UpgradeProtoB::VersionQuery(), H("E001"));
}

TEST(UpgradeProtocol, AcknowledgementsTakeOnlyTheirOwnLength)
{
    struct Case {
        const char* reply;
        int a; // one-byte generation
        int b; // ARM generation
    };
    const Case cases[] = {
        {"F0", 0, -2},     {"F1", -1, -2},  {"F2", -3, -2},  {"", -2, -2},
        {"00F0", -2, 0},   {"00F1", -2, -1}, {"00F2", -2, -3}, {"F000", -2, -3},
        {"00F0F0", -2, -2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(UpgradeProtoA::EvaluateAck(H(c.reply)), c.a) << c.reply;
        EXPECT_EQ(UpgradeProtoB::EvaluateAck(H(c.reply)), c.b) << c.reply;
    }
}

TEST(UpgradeProtocol, VersionRepliesAreReadOnlyAsFarAsTheyGo)
{
    struct Case {
        QByteArray reply;
        QString text;
    };
    const Case a[] = {
        {QByteArray(), QStringLiteral("错误:设备无应答")},
        {H("81"), QStringLiteral("错误:设备返回$81")},
        {H("8141"), QStringLiteral("错误:设备返回$81")},
        {QByteArray("\x05V1.20"), QStringLiteral("版本号：V1.20")},
        {QByteArray("\x03V1.20"), QStringLiteral("版本号：V1.")},
        {QByteArray("\x40V1.2"), QStringLiteral("版本号：V1.2")}, // claims 64, 4 came
        {H("00"), QStringLiteral("版本号：")},
    };
    for (const Case& c : a)
        EXPECT_EQ(UpgradeProtoA::VersionText(c.reply), c.text) << c.reply.toHex().toStdString();

    const Case b[] = {
        {QByteArray(), QStringLiteral("错误:设备无应答")},
        {H("E001") + char(8) + H("0000") + "ARM3.4", QStringLiteral("版本号：ARM3.")}, // 8 - 3 = 5 bytes
        {H("E001") + char(9) + H("0000") + "ARM3.4", QStringLiteral("版本号：ARM3.4")},
        {H("E001") + char(60) + H("0000") + "ARM", QStringLiteral("版本号：ARM")}, // claims 57
        {H("E001") + char(2) + H("0000") + "ARM", QStringLiteral("版本号：")},     // 2 - 3 < 0
        {H("E00109"), QStringLiteral("版本号：")},
        {H("E0"), QStringLiteral("版本号：")},
    };
    for (const Case& c : b)
        EXPECT_EQ(UpgradeProtoB::VersionText(c.reply), c.text) << c.reply.toHex().toStdString();
}
