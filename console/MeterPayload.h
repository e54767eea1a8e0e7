#pragma once
#include <QByteArrayView>
#include <QString>

// The meter record that a DTU's first-port data may carry, and the texts
// the console makes of it. Offsets count from 0, fields are big-endian:
//   9..12  pressure, IEEE single precision (MPa)
//   13..16 temperature, IEEE single precision (degrees C)
//   25..28 water-meter total, 32-bit two's complement (cubic metres)
//   29..32 flow rate, 32-bit two's complement / 1000, held in single
//          precision (cubic metres per hour)
// A field is absent when its four bytes are all FF or when it does not lie
// wholly inside the payload; nothing is read past the payload. Pure.

struct MeterField {
    bool present = false;
    QString text;      // the whole text (OPC lines)
    QString shortText; // what the log, the summary and the list show
};

struct MeterRecord {
    MeterField pressure;    // short: first 7 characters
    MeterField temperature; // short: first 4 characters
    MeterField meterTotal;  // signed decimal, never shortened
    MeterField flowRate;    // short: first 6 characters
    // "压力:" + pressure + "Mpa", then CR LF + "  温度:" + temperature + "°C",
    // then CR LF + "瞬时流量(立方米/小时)：" + flow rate, each part only for a
    // present field; the meter total is not part of it.
    QString summary;
};

MeterRecord DecodeMeterPayload(QByteArrayView payload);
