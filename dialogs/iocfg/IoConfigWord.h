#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <array>

// The I/O configuration word of an eDTU (parameter 0x3A): 16 lines B0 to
// B15, each with a direction, an initial level and an alarm trigger, packed
// into 8 bytes:
//   byte 1, 2  direction of B15..B8 and B7..B0 (bit 7 the highest line; 1 output)
//   byte 3, 4  initial level, the same bit order (1 high)
//   byte 5..8  alarm trigger, two bits per line: B15..B12, B11..B8, B7..B4,
//              B3..B0, the lowest line of each group in the lowest bits
// Its text form is the 8 bytes as 16 upper-case hex digits. Pure and
// thread safe.

constexpr int kIoLines = 16;
constexpr int kIoWordBytes = 8;

enum IoTrigger { NoAlarm = 0, FallingEdge = 1, RisingEdge = 2, BothEdges = 3 };

struct IoLine {
    bool output = false;
    bool high = false;
    int trigger = NoAlarm;

    bool operator==(const IoLine&) const = default;
};

using IoLines = std::array<IoLine, kIoLines>;

// The word's bytes from the editor's text: an empty text gives the single
// byte 00; otherwise byte i is HexToInt of characters 2i and 2i+1 (a piece
// past the end of the text is empty and gives 0; a piece of one character
// is that digit). Never refuses.
QByteArray EncodeIoWord(QStringView text);

// The 16 lines of a word; bytes the word lacks count as 0.
IoLines UnpackIoWord(QByteArrayView word);
// The 8 bytes of the lines.
QByteArray PackIoWord(const IoLines& lines);

// The texts of the panel's cells.
QString IoDirectionText(bool output); // "输出" / "输入"
QString IoLevelText(bool high);       // "高电平" / "低电平"
QString IoTriggerText(int trigger);   // "无触发报警", "下降沿触发", "上升沿触发", "双沿触发"
const QStringList& IoDirectionTexts();
const QStringList& IoLevelTexts();
const QStringList& IoTriggerTexts();

// A cell's text read back: exactly "输出" is output, exactly "高电平" is
// high, and a trigger text other than the three alarm kinds (typed text,
// an empty cell) is no alarm.
bool IoOutputOf(const QString& text);
bool IoHighOf(const QString& text);
int IoTriggerOf(const QString& text);
