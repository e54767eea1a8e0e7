/*
 * Keeps the fixed list of offered baud rates and maps typed text onto it. An exact match is kept,
 * and anything else, such as "9601", becomes "9600".
 */
#include "vdtu/SerialDevice.h"

namespace vdtu {

const QStringList& SerialBaudRates()
{
    static const QStringList rates = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    return rates;
}

QString BaudRateText(const QString& typed)
{
    return SerialBaudRates().contains(typed) ? typed : QStringLiteral("9600");
}

} // namespace vdtu
