#pragma once
#include <QByteArrayView>
#include <QString>

// Bytes as the console logs them: two upper-case hex digits and one blank
// per byte, the last byte included ("41 42 "). Pure.
QString HexDump(QByteArrayView bytes);
