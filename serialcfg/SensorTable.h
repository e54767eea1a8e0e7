#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "dialogs/framework/ParamRow.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The serial tool's parameter table: the sensor's own settings, a
// separator, the DTU's communication settings, then the ★ rows of the
// advanced mode. Rows are captioned by their ParamId as two hex digits (an
// id of 256 or more by its high byte: F000 is "F0"); a write's command word
// is the ParamId.

// The rates and formats of the port settings, which the rate and format
// rows offer too.
const QStringList& SerialRates();
const QStringList& SerialFormats();

// The caption of a ParamId: two upper-case hex digits of its low byte, or
// of its high byte when it is 256 or more.
QString SensorCaption(int paramId);

// A decimal number from -65536 to 65535 as two bytes, high first, a
// negative one with 65536 added (-1 is FF FF, -32768 is 80 00); anything
// else, a number below -65536 included, is invalid (empty).
QByteArray EncodeSignedWord(QStringView text);
// The first two bytes, high first, as a signed 16-bit number.
std::optional<QString> DecodeSignedWord(QByteArrayView value);

QList<ParamRow> SensorRows();

// Read-all: the device's default set, the four ids "IJKL", the sensor's
// numeric rows, and in the advanced mode the debug level; each request is
// sent whatever the one before brought.
QList<ParamReadStep> SensorReadSteps();
