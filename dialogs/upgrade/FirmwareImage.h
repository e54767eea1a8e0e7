#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <functional>
#include <optional>

// Firmware image files and the cutting of an image into download blocks.
// Pure and thread safe.

namespace FirmwareImage {

inline constexpr int BlockSize = 1024;

// The 1024 bytes of the image at `offset`; bytes past the end of the image
// are 0xFF, as erased flash holds.
QByteArray Block(QByteArrayView image, qsizetype offset);

// 1024 bytes, each 0xFF.
bool IsBlankBlock(QByteArrayView block);

// The load address of a one-byte-generation image, from its last bytes b
// (size n): ((b[n-2] & 0x0F) << 16) + (b[n-3] << 8) + b[n-4]; the last byte
// is not used. Nothing for an image shorter than those four bytes.
std::optional<quint32> LoadAddress(QByteArrayView image);

// Where a one-byte-generation image goes, by its load address.
struct Region {
    quint8 loadRegion; // sent with the download request
    quint32 base;      // the address of the image's first byte
};
// Region 1 at 0x80000 for addresses 0x80000 to 0xAFFFF, region 2 at 0xB0000
// for 0xB0000 to 0xDFFFF; nothing for any other address.
std::optional<Region> RegionOf(quint32 loadAddress);

// Upper-case hex without leading zeros ("80400", "0").
QString AddressText(quint32 address);

// The file read whole, or nothing when it cannot be read, is not a
// regular file (a FIFO, a device, a folder) or holds more than `maxSize`
// bytes. Read in pieces; nothing either once `stop` says so before one.
// Thread safe.
std::optional<QByteArray> ReadImageFile(const QString& path, qsizetype maxSize,
                                        const std::function<bool()>& stop = {});

} // namespace FirmwareImage

// Which blocks of erased flash a download skips: a block is skipped when it
// and its previous and next blocks are all blank. The previous block is
// looked at only from the second block on, the next one only while it lies
// wholly inside the image; a neighbour not looked at keeps what it showed
// the last time, and before its first look it counts as not blank. Only
// bytes of the image are ever read. One per download.
class BlankBlockRule {
public:
    explicit BlankBlockRule(QByteArrayView image) : image_(image) {}

    // Whether the block at `offset` (a multiple of 1024 below the image's
    // size) is skipped.
    bool Skip(qsizetype offset);

private:
    QByteArrayView image_;
    bool previousBlank_ = false;
    bool nextBlank_ = false;
};
