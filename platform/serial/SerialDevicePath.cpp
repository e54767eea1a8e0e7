#include "platform/serial/SerialDevicePath.h"

#include <QRegularExpression>

QString SerialDevicePath(const QString& portName)
{
    static const QRegularExpression comName(QStringLiteral("^COM([1-9][0-9]*)$"),
                                            QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch m = comName.match(portName);
    if (!m.hasMatch())
        return portName;
    const QString number = m.captured(1);
    const QByteArray variable = "QUORI_COM" + number.toLatin1();
    if (qEnvironmentVariableIsSet(variable.constData()))
        return QString::fromLocal8Bit(qgetenv(variable.constData()));
    return QStringLiteral("/dev/ttyS%1").arg(number.toInt() - 1);
}
