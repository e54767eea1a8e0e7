#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "dialogs/framework/ParamRow.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringView>
#include <optional>

// The parameter table of the ARM32 dialog: the DTU's network parameters
// and those of the water-level meter, camera and rain gauge attached to
// it, 22 rows captioned by their 16-bit ids (FormatId4).
QList<ParamRow> RemoteCfg32Rows();

// Its read-all: the device's default set, then the eight instrument ids.
QList<ParamReadStep> RemoteCfg32ReadSteps();

// The water-level meter's slope (0109): a decimal number in thousandths,
// floor((x + 0.00001, as single precision) * 1000), as two bytes high
// first; invalid when that is not a number from 0 to 65535 (a negative
// slope has no form in the unsigned field the meter reads back).
QByteArray EncodeSlope(QStringView text);
// Two bytes of thousandths as a decimal number ("1.234", "0.5", "65.535").
std::optional<QString> DecodeSlope(QByteArrayView value);
// The water-level base (010A): a signed 32-bit decimal number as four
// bytes high first (the meter reads it back signed).
QByteArray EncodeLevelBase(QStringView text);
