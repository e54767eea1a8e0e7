#pragma once
#include "platform/serial/SerialDevicePath.h"

#include <QString>
#include <QStringList>

namespace vdtu {

// Port names map to devices the platform's way.
using ::SerialDevicePath;

// The baud rates offered, as text; a rate typed that is not one of them
// opens the port at 9600.
const QStringList& SerialBaudRates();
QString BaudRateText(const QString& typed);

} // namespace vdtu
