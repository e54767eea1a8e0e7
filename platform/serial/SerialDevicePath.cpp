/*
 * Maps serial port names to device paths. `comNumber` recognises a "COMn" name, and `variableOf`
 * names the environment variable that overrides it. `SerialDeviceText` builds its message from
 * `SerialDevicePath`, so the message and the path always agree.
 */
#include "platform/serial/SerialDevicePath.h"

#include <QRegularExpression>

namespace {

// The number n of a name "COMn"; 0 for any other name.
int comNumber(const QString& portName)
{
    // Case is ignored and a leading zero is not allowed. "com3" gives 3, while "COM0" and "COM03"
    // do not match and are used as paths. The pattern is static, so it is compiled once.
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comName.match(portName);
    // A number too large for an int makes toInt return 0, so such a name is also taken as a path.
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

QByteArray variableOf(int number)
{
    return "QUORI_COM" + QByteArray::number(number);
}

} // namespace

QString SerialDevicePath(const QString& portName)
{
    const int number = comNumber(portName);
    if (number == 0)
        return portName;
    const QByteArray variable = variableOf(number);
    // This checks whether the variable is set, not whether it is empty. A variable set to an empty
    // value still wins and gives an empty path, which is how a port is marked as having no device.
    if (qEnvironmentVariableIsSet(variable.constData()))
        return QString::fromLocal8Bit(qgetenv(variable.constData()));
    if (number == 1)
        return {};
    // For example, COM4 gives "/dev/ttyS3".
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

QString SerialDeviceText(const QString& portName)
{
    const int number = comNumber(portName);
    if (number == 0)
        return portName;
    const QString path = SerialDevicePath(portName);
    if (path.isEmpty())
        return portName + QStringLiteral(" (no device: set ") + QString::fromLatin1(variableOf(number)) +
               QStringLiteral(")");
    return portName + QStringLiteral(" (") + path + QStringLiteral(")");
}
