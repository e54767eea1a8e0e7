#pragma once
#include <QString>
#include <QStringList>

namespace vdtu {

// The device path behind a port name: "COMn" is the environment variable
// QUORI_COMn when set, otherwise /dev/ttyS(n-1); any other name (a path)
// is used as it is.
QString SerialDevicePath(const QString& portName);

// The baud rates offered, as text; a rate typed that is not one of them
// opens the port at 9600.
const QStringList& SerialBaudRates();
QString BaudRateText(const QString& typed);

} // namespace vdtu
