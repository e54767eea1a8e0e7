#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "dialogs/framework/ParamRow.h"

#include <QList>

// The parameter table of the standard-DTU dialog: 14 rows, the separator,
// 22 rows, then the 23 ★ rows of the advanced mode. Captions are the
// one-byte ParamIds as two upper-case hex digits.
QList<ParamRow> RemoteCfgRows();

// Its read-all: the basic set, the data-center addresses, the GPS and AD
// intervals, and (advanced mode) the ★ rows.
QList<ParamReadStep> RemoteCfgReadSteps();
