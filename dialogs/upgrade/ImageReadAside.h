#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Reads a firmware image file in a thread of its own, so that a file that
// blocks (a hung network share) holds up neither the GUI thread nor a
// download worker, which must stay free to see its dialog close. The
// caller waits for the read in short slices of real time; between two,
// `goOn` does what the caller does while it waits (the GUI thread runs its
// loop) and says whether to wait on. Once it says no, the read is given up:
// its thread ends by itself whenever the file lets it, touching nothing of
// the caller's.
//
// What FirmwareImage::ReadImageFile gives, or nothing once given up. Any
// thread.
std::optional<QByteArray> ReadImageFileAside(const QString& path, qsizetype maxSize,
                                             const std::function<bool()>& goOn);

// The same with the reading given: `read` gets the flag that tells it the
// read was given up (tests give a read that blocks).
using ImageRead = std::function<std::optional<QByteArray>(const std::function<bool()>& givenUp)>;
std::optional<QByteArray> ReadAside(ImageRead read, const std::function<bool()>& goOn);
