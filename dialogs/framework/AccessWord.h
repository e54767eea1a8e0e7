#pragma once
#include <QString>

// The access word of the advanced mode: one setting for every parameter
// dialog and the serial tool, the environment variable QUORI_ACCESS_WORD.
// There is no built-in word: unset or empty, the advanced mode cannot be
// entered. The word is compared exactly and never logged or shown.
bool AccessWordMatches(const QString& typed);
