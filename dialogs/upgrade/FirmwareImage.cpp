/*
 * Reads firmware image files and cuts images into 1024-byte download blocks padded with 0xFF. It
 * derives a one-byte-generation image's load address from its last bytes and maps that address to
 * a flash region. BlankBlockRule walks a download's blocks in order and keeps what each neighbour
 * last showed, to decide which blank blocks are skipped.
 */
#include "dialogs/upgrade/FirmwareImage.h"

#include <QFile>
#include <QScopeGuard>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// Bytes asked for per read call.
constexpr qsizetype kReadPiece = 64 * 1024;
}

namespace FirmwareImage {

QByteArray Block(QByteArrayView image, qsizetype offset)
{
    // The block starts all 0xFF, so an offset outside the image yields a blank block. For a
    // 1500-byte image at offset 1024, 476 bytes are copied and the last 548 stay 0xFF.
    QByteArray block(BlockSize, char(0xFF));
    if (offset >= 0 && offset < image.size()) {
        const qsizetype n = std::min<qsizetype>(BlockSize, image.size() - offset);
        std::copy_n(image.data() + offset, n, block.data());
    }
    return block;
}

bool IsBlankBlock(QByteArrayView block)
{
    // A shorter block is never blank.
    return block.size() == BlockSize
           && std::all_of(block.begin(), block.end(), [](char b) { return quint8(b) == 0xFF; });
}

std::optional<quint32> LoadAddress(QByteArrayView image)
{
    const qsizetype n = image.size();
    if (n < 4)
        return std::nullopt;
    const auto b = [&](qsizetype i) { return quint32(quint8(image[i])); };
    // With b[n-4]=0x00, b[n-3]=0x04 and b[n-2]=0x38: (0x38 & 0x0F) << 16 is 0x80000, plus 0x0400,
    // gives 0x80400.
    return ((b(n - 2) & 0x0F) << 16) + (b(n - 3) << 8) + b(n - 4);
}

std::optional<Region> RegionOf(quint32 loadAddress)
{
    // Both ranges are inclusive at each end.
    if (loadAddress >= 0x80000 && loadAddress <= 0xAFFFF)
        return Region{1, 0x80000};
    if (loadAddress >= 0xB0000 && loadAddress <= 0xDFFFF)
        return Region{2, 0xB0000};
    return std::nullopt;
}

QString AddressText(quint32 address)
{
    return QString::number(address, 16).toUpper();
}

std::optional<QByteArray> ReadImageFile(const QString& path, qsizetype maxSize, const std::function<bool()>& stop)
{
    // Opened without waiting and refused unless it is a regular file: a
    // FIFO nobody writes to, or a device, would hold the reader up before
    // anything could be checked.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    // In pieces, `stop` asked before each. One byte more than fits tells a
    // file that is too large, whatever size it had when it was opened.
    QByteArray bytes;
    for (;;) {
        if (stop && stop())
            return std::nullopt;
        // Reading stops at maxSize+1 bytes. With maxSize 100000, the second call asks for 34465
        // bytes; once 100001 bytes are held, want is 0 and the loop ends.
        const qsizetype want = std::min<qsizetype>(kReadPiece, maxSize + 1 - bytes.size());
        if (want <= 0)
            break;
        const qsizetype at = bytes.size();
        bytes.resize(at + want);
        const ssize_t got = ::read(fd, bytes.data() + at, size_t(want));
        // A short read or a failed read (-1) shrinks the buffer back to the bytes actually got.
        bytes.resize(at + std::max<ssize_t>(got, 0));
        // An interrupted call is simply retried; any other error gives nothing.
        if (got < 0 && errno != EINTR)
            return std::nullopt;
        // Zero bytes read means end of file.
        if (got == 0)
            break;
    }
    if (bytes.size() > maxSize)
        return std::nullopt;
    return bytes;
}

} // namespace FirmwareImage

bool BlankBlockRule::Skip(qsizetype offset)
{
    using namespace FirmwareImage;
    const qsizetype size = image_.size();
    // At offset 0 there is no previous block, so previousBlank_ keeps its false and the first
    // block is never skipped.
    if (offset >= BlockSize)
        previousBlank_ = IsBlankBlock(image_.sliced(offset - BlockSize, BlockSize));
    // Past the last whole next block, nextBlank_ keeps its last value. In a blank 3072-byte image,
    // the block at 2048 is skipped on the true value its neighbour showed at offset 1024.
    if (offset + 2 * BlockSize <= size)
        nextBlank_ = IsBlankBlock(image_.sliced(offset + BlockSize, BlockSize));
    return previousBlank_ && nextBlank_ && IsBlankBlock(Block(image_, offset));
}
