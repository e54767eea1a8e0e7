#pragma once
#include "platform/com/BStr.h"

#include <QByteArray>
#include <optional>

// How payloads and texts cross the automation interface. The engine deals
// in bytes only; these turn them into the host's strings and back.
//
// Data formats (the engine's DataFormat): dfBinary, raw bytes in a wide
// string's memory (byte i of the payload is byte i of the memory); dfText,
// code page 936 text; dfHex, two upper-case hex digits per byte. Any other
// value carries nothing. Pure functions, any thread.
namespace DataFormats {

// Texts (IDs, phone numbers, versions): code page 936 on the link.
QByteArray textIn(qcom::BSTR s);
qcom::BStr textOut(const QByteArray& bytes);

// A host's ID text for a look-up that keeps nothing of it: a short ASCII ID
// (any ID a fleet uses) is read into `room` without allocation, and the
// result refers to `room`; anything else goes through textIn.
struct IdRoom {
    char bytes[32];
};
QByteArray lookupId(qcom::BSTR s, IdRoom& room);

// The first `dataLen` bytes of the string's memory: none for 0 or less,
// never more than the string holds.
QByteArray rawBytes(qcom::BSTR s, int dataLen);

// A payload a host hands in: dfBinary rawBytes(s, dataLen); dfText the
// string in code page 936; dfHex its pairs of hex digits (an odd last
// character dropped); empty for any other format. dataLen limits only the
// binary form: the methods cut the other forms themselves.
QByteArray payloadIn(qcom::BSTR s, int format, int dataLen);

// A payload as a new string in `format`: dfBinary n characters whose first
// n bytes are the n bytes; dfText the bytes as text; dfHex the hex digits.
// Nothing for any other format.
std::optional<qcom::BStr> payloadOut(const QByteArray& bytes, int format);

// Writes the bytes into the memory of the host's string, byte i at byte i,
// never beyond what the string holds; returns how many were written.
int writeInPlace(qcom::BSTR s, const QByteArray& bytes);

// Hands bytes taken from the engine to a host's string passed by
// reference: dfBinary in place, dfText and dfHex as a new string replacing
// the old one; any other format leaves it untouched.
void deliver(qcom::BSTR* target, const QByteArray& bytes, int format);

// Replaces the host's string by `value` (taken over), freeing the old one.
void replace(qcom::BSTR* target, qcom::BStr value);

} // namespace DataFormats
