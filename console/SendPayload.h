#pragma once
#include <QByteArray>
#include <QString>

// The bytes the send tool sends and "GETCRC16" checks, from the text typed
// in Memo2: the text in the system code page (936; a Chinese character
// gives two bytes, a line break is CR LF as the memo's text has it), or,
// in hex mode, one byte per pair of characters (HexTextToInt of characters
// 2i+1 and 2i+2, counted from 1): separators are not skipped and an odd
// last character is dropped. Pure.
QByteArray SendPayload(const QString& memoText, bool hexMode);
