#pragma once
#include <QString>
#include <QStringView>
#include <compare>
#include <cstdint>
#include <optional>

namespace qcom {

// A 128-bit identifier of a class, an interface or a library, in the usual
// four-field layout; its text form is {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}.
struct GUID {
    uint32_t Data1 = 0;
    uint16_t Data2 = 0;
    uint16_t Data3 = 0;
    uint8_t Data4[8] = {};

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
    friend constexpr auto operator<=>(const GUID&, const GUID&) = default;

    constexpr bool isNull() const { return *this == GUID{}; }

    // Upper-case hex digits, with braces.
    QString toString() const;
    // Accepts either case, with or without the braces; nothing else around.
    static std::optional<GUID> parse(QStringView text);
};

using IID = GUID;
using CLSID = GUID;

inline constexpr IID IID_NULL{};

} // namespace qcom
