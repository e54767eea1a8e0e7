// The masking of a device's log lines against lines crafted to cost: the
// time per byte for growing lines of each kind, which stays flat when the
// cost is linear. Run by hand in Release: quorimaskbench [repeats].
#include "dialogs/framework/ReplyMask.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>

namespace {

// Builds exactly size bytes from whole copies of unit, the last one cut short: a 4-byte unit and
// size 10 give 12 bytes, which left() trims to 10.
QByteArray Repeated(const QByteArray& unit, qsizetype size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += unit;
    return bytes.left(size);
}

// One kind of line: the layout the mask is built for, a head put once in front, and the unit
// repeated after it.
struct Kind {
    const char* name;
    ReplyLayout layout;
    QByteArray head;
    QByteArray unit;
};

} // namespace

int main(int argc, char** argv)
{
    // An argument that is not a number gives 0 from atoi and is raised to 1; with no argument each
    // size is masked 20 times.
    const int repeats = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const ReplyLayout oneByte{ReplyLayout::Carrier::Packet, QByteArray::fromHex("A0"), 1};
    const ReplyLayout twoByte{ReplyLayout::Carrier::Packet, QByteArray::fromHex("E000"), 2};
    const ReplyLayout frames{ReplyLayout::Carrier::Frame, {}, 2};
    const Kind kinds[] = {
        {"one-byte, 4-byte records", oneByte, QByteArray::fromHex("A0"), QByteArray::fromHex("000230A0")},
        {"one-byte, empty records", oneByte, QByteArray::fromHex("A0"), QByteArray::fromHex("0000")},
        {"two-byte, records like heads", twoByte, QByteArray::fromHex("E000"), QByteArray::fromHex("00030030E000")},
        {"frames, failing heads", frames, {}, QByteArray::fromHex("AA55AA55AA55E001")},
        {"frames, small ones", frames, {}, QByteArray::fromHex("AA550009E000000300300A1234")},
    };
    std::printf("%-32s %10s %12s\n", "line", "bytes", "ns per byte");
    for (const Kind& k : kinds) {
        const ReplyMask mask(k.layout, [](int id) { return id == 0x30; });
        // Each size is four times the one before, so equal ns per byte across the three rows means
        // the cost grows linearly with the line.
        for (const qsizetype size : {qsizetype(16384), qsizetype(65536), qsizetype(262144)}) {
            const QByteArray line = k.head + Repeated(k.unit, size);
            qsizetype spans = 0;
            QElapsedTimer t;
            t.start();
            for (int r = 0; r < repeats; ++r)
                spans += mask.hidden(line).size();
            // Elapsed time over repeats, then over the whole line's length, head included.
            const double ns = double(t.nsecsElapsed()) / repeats / double(line.size());
            // spans only feeds this mark, which keeps every result of hidden() in use.
            std::printf("%-32s %10lld %12.2f%s\n", k.name, static_cast<long long>(line.size()), ns, spans < 0 ? "!" : "");
        }
    }
    return 0;
}
