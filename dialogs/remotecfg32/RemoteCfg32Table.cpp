/*
 * Builds the 22-row parameter table of the ARM32 dialog and its two-step read-all, and holds the
 * codecs for the water-level slope and base. Every row goes through Row, which captions it with
 * FormatId4 of its id; Box and OnOff only choose the editor and codec. The slope and base encoders
 * parse the editor text themselves and return an empty array for text they reject. DecodeSlope
 * turns the meter's two bytes back into decimal text with trailing zeros removed.
 */
#include "dialogs/remotecfg32/RemoteCfg32Table.h"

#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/ParamCodecs.h"

#include <cmath>

namespace {

const QString Any;
const QString D = KeySets::Digits;

ParamRow Row(int id, const QString& name, ParamEditor editor, ParamCodec codec, const QString& description)
{
    return MakeRow(id, FormatId4(id), name, std::move(editor), std::move(codec), description);
}

ParamRow Box(int id, const QString& name, int length, const QString& set, ParamCodec codec, const QString& description)
{
    return Row(id, name, ParamEditor::box(length, set), std::move(codec), description);
}

ParamRow OnOff(int id, const QString& name)
{
    // A list editor over the OnOff items, with a Choice codec that pairs each item with the
    // OnOffValues entry at the same position; such rows have no description.
    return Row(id, name, ParamEditor::list(ParamLists::OnOff()),
               ParamKinds::Choice(ParamLists::OnOff(), ParamLists::OnOffValues()), QString());
}

// A plain decimal number: an optional sign, digits, at most one point,
// at least one digit; no exponent, no blanks.
std::optional<double> ParseDecimalNumber(QStringView text)
{
    qsizetype i = 0;
    // Only one leading sign is skipped, so "+-1" fails when the scan reaches the '-'.
    if (!text.isEmpty() && (text[0] == u'+' || text[0] == u'-'))
        i = 1;
    bool digit = false;
    bool point = false;
    for (qsizetype j = i; j < text.size(); ++j) {
        const QChar c = text[j];
        // A second point falls through to the else branch and rejects the text, e.g. "1.2.3".
        if (c == u'.' && !point)
            point = true;
        else if (c >= u'0' && c <= u'9')
            digit = true;
        else
            return std::nullopt;
    }
    // Rejects texts with no digit at all, such as "", "-" or ".".
    if (!digit)
        return std::nullopt;
    bool ok = false;
    const double x = text.toString().toDouble(&ok);
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

} // namespace

QByteArray EncodeSlope(QStringView text)
{
    const std::optional<double> x = ParseDecimalNumber(text);
    if (!x)
        return {};
    // The 0.00001 keeps a decimal whose binary value lies just under its thousandths from losing
    // one at the floor. Trace "1.234": 1.23401 as float, times 1000 is about 1234.01, floor 1234,
    // sent as 0x04 0xD2.
    const float s = float(*x + 0.00001);
    const long double thousandths = std::floor(static_cast<long double>(s) * 1000.0L);
    // Example: "65.535" gives 65535 and passes; "65.536" gives 65536 and "-1" gives -1000, and
    // both are rejected with an empty array.
    if (!(thousandths >= 0.0L && thousandths <= 65535.0L))
        return {};
    const int v = int(thousandths);
    QByteArray out(2, '\0');
    out[0] = char(v >> 8);
    out[1] = char(v & 0xFF);
    return out;
}

std::optional<QString> DecodeSlope(QByteArrayView value)
{
    if (value.size() < 2)
        return std::nullopt;
    // High byte first, the same order EncodeSlope writes.
    const int v = quint8(value[0]) * 256 + quint8(value[1]);
    // The fraction is always three digits: 500 becomes "0.500", 10000 becomes "10.000", 0 becomes
    // "0.000".
    QString text = QString::number(v / 1000) + QLatin1Char('.')
                   + QStringLiteral("%1").arg(v % 1000, 3, 10, QLatin1Char('0'));
    // Chopping stops at the point, so integer digits survive: "10.000" goes to "10." and then to
    // "10", and "0.500" goes to "0.5".
    while (text.endsWith(QLatin1Char('0')))
        text.chop(1);
    if (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    return text;
}

QByteArray EncodeLevelBase(QStringView text)
{
    const std::optional<qint32> v = ParseDecimalInt(text);
    if (!v)
        return {};
    // The cast keeps the two's-complement bits: -1 becomes FF FF FF FF and 300 becomes 00 00 01
    // 2C.
    const quint32 u = quint32(*v);
    QByteArray out(4, '\0');
    // Byte i from the low end goes to out[3 - i], so out[0] holds the highest byte.
    for (int i = 0; i < 4; ++i)
        out[3 - i] = char((u >> (8 * i)) & 0xFF);
    return out;
}

QList<ParamRow> RemoteCfg32Rows()
{
    using namespace ParamKinds;
    const QStringList& rates = ParamLists::Rates();
    const QStringList protocols = {"TCP-BVT", "UDP-BVT"};
    // Each of the two codecs is built once per call and copied into its row.
    const ParamCodec slope = ParamKinds::Numeric(EncodeSlope, DecodeSlope);
    const ParamCodec levelBase = ParamKinds::Numeric(EncodeLevelBase, DecodeInt32);
    return {
        Box(0x0030, QStringLiteral("DTU身份识别ID"), 8, Any, FixedText(8), QStringLiteral("8位ID号，在同一系统内不可重复")),
        Secret(Box(0x0031, QStringLiteral("设备登陆密码"), 6, Any, FixedText(6), QStringLiteral("6位ASCII字符"))),
        Box(0x0041, QStringLiteral("数据中心网络地址"), 100, Any, NonEmptyText(), QStringLiteral("数据采集中心服务器IP地址")),
        Box(0x0042, QStringLiteral("采集中心侦听端口号"), 100, QStringLiteral("0123456789,"), NonEmptyText(),
            QStringLiteral("采集中心的Socket侦听端口号")),
        // One byte in decimal: a digits box of three, 0 to 255.
        Box(0x003B, QStringLiteral("平安报时间间隔"), 3, D, Byte(), QStringLiteral("--单位：分钟")),
        Row(0x0040, QStringLiteral("网络通信协议"), ParamEditor::list(protocols), Choice(protocols, {8, 9}),
            QStringLiteral("TCP/UDP通信协议选择")),
        Box(0x0032, QStringLiteral("APN 名称"), 32, Any, Text(), QStringLiteral("GPRS APN一般为CMNET，CDMA无需设置APN")),
        Box(0x0033, QStringLiteral("APN 访问用户名"), 32, Any, Text(), QStringLiteral("GRPS一般为WAP，CDMA一般为CARD")),
        Secret(Box(0x0034, QStringLiteral("APN 访问密码"), 32, Any, Text(), QStringLiteral("GPRS一般为WAP，CDMA一般为CARD"))),
        Box(0x0035, QStringLiteral("DNS服务器IP地址"), 15, KeySets::DigitsAndPoint, IPv4(), QStringLiteral("域名解析服务器的IP地址")),
        Box(0x0043, QStringLiteral("DTU本地端口号"), 10, D, Word(), QStringLiteral("DTU设备的本地Socket端口号")),
        Box(0x0044, QStringLiteral("心跳包时间间隔"), 10, D, Word(), QStringLiteral("用于保持DTU长时间在线，一般设为5分钟")),
        Box(0x0038, QStringLiteral("DTU电话号码"), 16, D, Text(), QStringLiteral("最大长度为16个数字，在同一系统内不可重复")),
        Box(0x003C, QStringLiteral("时间基准"), 10, D, Word(), QStringLiteral("输入2000以后的年份作为时间基准")),
        Row(0x0100, QStringLiteral("水位计串口波特率"), ParamEditor::list(rates), ItemText(rates), QString()),
        OnOff(0x0107, QStringLiteral("水位计使能")),
        Box(0x010A, QStringLiteral("水位基准值"), 8, Any, levelBase, QStringLiteral("单位:厘米")),
        Box(0x0109, QStringLiteral("水位计斜率"), 8, Any, slope, QString()),
        OnOff(0x0706, QStringLiteral("摄像头使能")),
        Box(0x0703, QStringLiteral("摄像头采集时间间隔"), 10, D, Word(), QStringLiteral("单位为分钟")),
        Box(0x0704, QStringLiteral("摄像头上电延时"), 10, D, Word(), QStringLiteral("单位为秒")),
        Box(0x0201, QStringLiteral("雨量计单位"), 10, D, Word(), QStringLiteral("0.01mm的倍数")),
    };
}

QList<ParamReadStep> RemoteCfg32ReadSteps()
{
    ParamReadStep instruments;
    // These eight ids are the table's rows with ids from 0x0100 upward: the water-level meter,
    // camera and rain gauge.
    instruments.ids = CfgProtoB::IdList({0x0107, 0x0706, 0x0100, 0x0703, 0x0201, 0x0704, 0x010A, 0x0109});
    // The first step is default-constructed and carries no ids.
    return {ParamReadStep{}, instruments};
}
