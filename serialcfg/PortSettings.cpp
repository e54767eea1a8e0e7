/*
 * Turns the port page's rate and format texts into serial-port settings, and a running format back
 * into text. PortRate looks a rate text up in a fixed table. ApplyFormat lays a three-character
 * format over the port's current settings. FormatText rebuilds that text from a PortFormat, so the
 * status line can show what the port really runs.
 */
#include "serialcfg/PortSettings.h"

qint32 PortRate(QStringView text)
{
    static const QStringView rates[] = {u"300",   u"600",   u"1200",  u"2400",  u"4800",  u"9600",  u"19200",
                                        u"38400", u"57600", u"115200", u"14400", u"28800", u"33600", u"76800"};
    // Only an exact match counts: "9600 " or "115200bps" falls through to 9600.
    for (QStringView rate : rates)
        if (text == rate)
            return rate.toInt();
    return 9600;
}

PortFormat ApplyFormat(QStringView text, PortFormat was)
{
    PortFormat format = was;
    // A default QChar stands for a missing position; it matches no case below, so that setting
    // keeps its value from `was`.
    const QChar none;
    const QChar bits = text.size() > 0 ? text[0] : none;
    const QChar parity = text.size() > 1 ? text[1] : none;
    const QChar stop = text.size() > 2 ? text[2] : none;
    if (bits == u'8')
        format.dataBits = QSerialPort::Data8;
    else if (bits == u'7')
        format.dataBits = QSerialPort::Data7;
    if (parity == u'N')
        format.parity = QSerialPort::NoParity;
    else if (parity == u'E')
        format.parity = QSerialPort::EvenParity;
    else if (parity == u'O')
        format.parity = QSerialPort::OddParity;
    if (stop == u'1')
        format.stopBits = QSerialPort::OneStop;
    else if (stop == u'2')
        format.stopBits = QSerialPort::TwoStop;
    return format;
}

QString FormatText(const PortFormat& format)
{
    // QSerialPort's data-bit values equal their bit counts, so Data8 prints as "8".
    QString text = QString::number(int(format.dataBits));
    switch (format.parity) {
    case QSerialPort::EvenParity: text += u'E'; break;
    case QSerialPort::OddParity: text += u'O'; break;
    // Any parity other than even or odd reads as N, mark and space included.
    default: text += u'N'; break;
    }
    // Only TwoStop gives '2'; OneAndHalfStop also shows as '1'.
    text += format.stopBits == QSerialPort::TwoStop ? u'2' : u'1';
    return text;
}
