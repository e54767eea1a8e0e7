#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "dialogs/framework/ParamRow.h"

#include <QList>

// The parameter table of the cellular-DTU dialog: 24 basic rows, then the
// 24 ★ rows of the advanced mode. Each row is keyed by a one-byte code,
// captioned as two upper-case hex digits; a write goes out as [00][code]
// and the value.
QList<ParamRow> RemoteCfgRMRows();

// Its read-all: the device's basic set (a request without codes), then,
// in the advanced mode, the ★ codes listed one byte each.
QList<ParamReadStep> RemoteCfgRMReadSteps();
