/*
 * Formats a double as text: NaN, infinities and zero are handled first, then snprintf rounds the
 * value to 15 significant digits in exponent form, and the digits and exponent are taken apart,
 * trailing zeros are dropped, and the result is laid out in fixed point or as mantissa E exponent.
 */
#include "console/RealText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kSignificantDigits = 15;
constexpr int kSmallestFixedExponent = -5; // 0.00001

} // namespace

QString FormatReal(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
    if (value == 0)
        return QStringLiteral("0");

    // d.dddddddddddddde[+-]x: the value rounded to 15 significant digits,
    // with the exponent of the rounded value.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*e", kSignificantDigits - 1, value);
    const char* p = buffer;
    QString sign;
    if (*p == '-') {
        sign = QStringLiteral("-");
        ++p;
    }
    QString digits;
    for (; *p && *p != 'e'; ++p)
        if (*p != '.')
            digits += QLatin1Char(*p);
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    // For example, 1.5e-7 gives digits "15" and exponent -7, so the result is "1.5E-7".
    if (exponent >= kSignificantDigits || exponent < kSmallestFixedExponent) {
        QString text = sign + digits.left(1);
        if (digits.size() > 1)
            text += QLatin1Char('.') + digits.mid(1);
        return text + QLatin1Char('E') + QString::number(exponent);
    }
    if (exponent < 0)
        return sign + QStringLiteral("0.") + QString(-exponent - 1, QLatin1Char('0')) + digits;
    const int whole = exponent + 1;
    // For example, 1200 gives digits "12" and whole 4, which is padded to "1200".
    if (digits.size() <= whole)
        return sign + digits + QString(whole - digits.size(), QLatin1Char('0'));
    return sign + digits.left(whole) + QLatin1Char('.') + digits.mid(whole);
}
