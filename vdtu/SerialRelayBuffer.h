#pragma once
#include <QByteArray>
#include <QByteArrayView>

namespace vdtu {

// Serial bytes read from the port and not yet taken by the center. It holds
// at most its capacity: while full, further bytes stay in the port, so
// nothing is dropped; bytes that could not be sent go back to its front.
class SerialRelayBuffer {
public:
    static constexpr qsizetype DefaultCapacity = 64 * 1024;

    explicit SerialRelayBuffer(qsizetype capacity = DefaultCapacity) : capacity_(capacity) {}

    qsizetype room() const { return capacity_ - bytes_.size(); }
    bool isEmpty() const { return bytes_.isEmpty(); }
    qsizetype size() const { return bytes_.size(); }

    // Appends as much as there is room for; returns how much.
    qsizetype append(QByteArrayView bytes);

    // Takes the first chunk of at most maxChunk bytes.
    QByteArray takeChunk(qsizetype maxChunk);
    // Puts bytes taken but not sent back in front, in their order.
    void putBack(QByteArrayView bytes);
    void clear() { bytes_.clear(); }

private:
    qsizetype capacity_;
    QByteArray bytes_;
};

} // namespace vdtu
