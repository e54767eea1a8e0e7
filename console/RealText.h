#pragma once
#include <QString>

// A real number as the console writes it in log lines, list columns and OPC
// lines: general format with at most 15 significant digits and no trailing
// zeros; fixed-point while the value has at most 15 digits before the point
// and is at least 0.00001 in magnitude, otherwise an exponent form such as
// 1.5E-7 or 1E20. The value is written as held: a single-precision value
// passed widened shows its binary residue (0.123f gives 0.123000003397465).
// NaN gives "NAN", infinities "INF" and "-INF". Pure.
QString FormatReal(double value);
