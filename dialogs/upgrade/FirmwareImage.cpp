#include "dialogs/upgrade/FirmwareImage.h"

#include <QFile>
#include <algorithm>

namespace FirmwareImage {

QByteArray Block(QByteArrayView image, qsizetype offset)
{
    QByteArray block(BlockSize, char(0xFF));
    if (offset >= 0 && offset < image.size()) {
        const qsizetype n = std::min<qsizetype>(BlockSize, image.size() - offset);
        std::copy_n(image.data() + offset, n, block.data());
    }
    return block;
}

bool IsBlankBlock(QByteArrayView block)
{
    return block.size() == BlockSize
           && std::all_of(block.begin(), block.end(), [](char b) { return quint8(b) == 0xFF; });
}

std::optional<quint32> LoadAddress(QByteArrayView image)
{
    const qsizetype n = image.size();
    if (n < 4)
        return std::nullopt;
    const auto b = [&](qsizetype i) { return quint32(quint8(image[i])); };
    return ((b(n - 2) & 0x0F) << 16) + (b(n - 3) << 8) + b(n - 4);
}

std::optional<Region> RegionOf(quint32 loadAddress)
{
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

std::optional<QByteArray> ReadImageFile(const QString& path, qsizetype maxSize)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte more than fits tells a file that is too large, whatever size
    // the file system reports (a pipe or a device reports none).
    QByteArray bytes = file.read(maxSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > maxSize)
        return std::nullopt;
    return bytes;
}

} // namespace FirmwareImage

bool BlankBlockRule::Skip(qsizetype offset)
{
    using namespace FirmwareImage;
    const qsizetype size = image_.size();
    if (offset >= BlockSize)
        previousBlank_ = IsBlankBlock(image_.sliced(offset - BlockSize, BlockSize));
    if (offset + 2 * BlockSize <= size)
        nextBlank_ = IsBlankBlock(image_.sliced(offset + BlockSize, BlockSize));
    return previousBlank_ && nextBlank_ && IsBlankBlock(Block(image_, offset));
}
