#pragma once
#include "dialogs/framework/ParamDialog.h"
#include "dialogs/framework/ParamRow.h"

#include <QList>

// The parameter table of the broadcast-device dialog: 19 rows captioned by
// their 16-bit ids (FormatId4), the DTU's network parameters and the
// broadcast settings; no ★ rows.
QList<ParamRow> BVWBCfgRows();

// Its read-all: two batches of ids, the second read also when the first
// failed. Some ids asked for have no row; their records are skipped.
QList<ParamReadStep> BVWBCfgReadSteps();
