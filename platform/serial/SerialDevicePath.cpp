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
    const QByteArray fromEnv = qgetenv(("QUORI_COM" + number).toLatin1().constData());
    if (!fromEnv.isEmpty())
        return QString::fromLocal8Bit(fromEnv);
    return QStringLiteral("/dev/ttyS%1").arg(number.toInt() - 1);
}
