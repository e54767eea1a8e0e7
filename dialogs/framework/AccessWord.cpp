#include "dialogs/framework/AccessWord.h"

#include <QtGlobal>

// The variable is read at every call, so a change to the environment counts from the next attempt.
bool AccessWordMatches(const QString& typed)
{
    const QString word = qEnvironmentVariable("QUORI_ACCESS_WORD");
    return !word.isEmpty() && typed == word;
}
