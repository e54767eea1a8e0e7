#pragma once
#include <QByteArray>
#include <QString>
#include <functional>
#include <optional>

// Reads a firmware image file in a thread of its own, so that a file that
// blocks (a hung network share) holds up neither the GUI thread nor a
// download worker, which must stay free to see its dialog close or the
// operator cancel. The caller waits for the read in short slices of real
// time; between two, `goOn` does what the caller does while it waits (the
// GUI thread runs its loop) and says whether to wait on. Once it says no,
// the read is given up: its thread ends by itself whenever the file lets
// it, touching nothing of the caller's. A file that a read given up still
// waits on is not read again until that read ends (nothing at once), so
// trying it again holds no further thread.
//
// What FirmwareImage::ReadImageFile gives, or nothing once given up. Any
// thread.
std::optional<QByteArray> ReadImageFileAside(const QString& path, qsizetype maxSize,
                                             const std::function<bool()>& goOn);

// A read given up still waits on the file: it is not read again until then.
bool ImageFileWaitedOn(const QString& path);

// The same with the reading given: `read` gets the flag that tells it the
// read was given up. `file` names what it reads (empty: nothing to keep
// apart).
using ImageRead = std::function<std::optional<QByteArray>(const std::function<bool()>& givenUp)>;
std::optional<QByteArray> ReadAside(ImageRead read, const std::function<bool()>& goOn, const QString& file = {});

// How ReadImageFileAside reads a file: FirmwareImage::ReadImageFile, unless
// a test put a reading of its own in place for a scope (one that blocks,
// as a hung share does). The caller keeps it alive while it is in place.
using ImageFileRead = std::function<std::optional<QByteArray>(const QString& path, qsizetype maxSize,
                                                              const std::function<bool()>& givenUp)>;
class ScopedImageFileRead {
public:
    explicit ScopedImageFileRead(ImageFileRead read);
    ~ScopedImageFileRead();
    ScopedImageFileRead(const ScopedImageFileRead&) = delete;
    ScopedImageFileRead& operator=(const ScopedImageFileRead&) = delete;

private:
    ImageFileRead previous_;
};
