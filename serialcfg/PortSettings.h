#pragma once
#include <QSerialPort>
#include <QString>
#include <QStringView>

// How the port settings of the tool's page become the port's. Pure.

// "300" ... "115200" of the standard rates, and the custom rates "14400",
// "28800", "33600" and "76800", select that rate; any other text 9600.
qint32 PortRate(QStringView text);

struct PortFormat {
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;
};

// A format text such as "8N1": first '8' or '7' data bits, second 'N', 'E'
// or 'O' parity, third '1' or '2' stop bits. A character that is none of
// these (or missing) leaves its setting as it was in `was`.
PortFormat ApplyFormat(QStringView text, PortFormat was);

// The format as such a text ("8N1").
QString FormatText(const PortFormat& format);
