#include "vdtu/SerialDevice.h"

#include <QRegularExpression>

namespace vdtu {

QString SerialDevicePath(const QString& portName)
{
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comName.match(portName);
    if (!m.hasMatch())
        return portName;
    const QString number = m.captured(1);
    const QByteArray fromEnv = qgetenv(("QUORI_COM" + number).toLatin1().constData());
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QStringLiteral("/dev/ttyS%1").arg(number.toInt() - 1);
}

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
