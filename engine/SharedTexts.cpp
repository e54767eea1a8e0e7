/*
 * Hands back one shared copy for each distinct non-empty text, keeping at most kLimit of them.
 */
#include "engine/SharedTexts.h"

QByteArray SharedTexts::share(const QByteArray& text)
{
    if (text.isEmpty())
        return text;
    const auto it = texts_.constFind(text);
    if (it != texts_.cend())
        return *it;
    if (texts_.size() < kLimit)
        texts_.insert(text);
    return text;
}
