/*
 * Builds the serial tool's parameter table and its read-all sequence. Small helpers caption each
 * row from its ParamId through SensorCaption and pair an editor (a text box with a key set, or a
 * list) with a codec. SensorRows lists the sensor rows, a hand-built separator, the DTU
 * communication rows and the advanced ★ rows. EncodeSignedWord and DecodeSignedWord are the codec
 * pair of the alarm thresholds. SensorReadSteps gives the ids each read request asks for.
 */
#include "serialcfg/SensorTable.h"

#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/ParamCodecs.h"
#include "platform/codec/Hex.h"

namespace {

const QString Any;
const QString Digits = KeySets::Digits;
// Phone-number lists: digits, with commas between numbers.
const QString DigitsAndComma = QStringLiteral("0123456789,");
// Threshold boxes: digits and a minus sign.
const QString SignAndDigits = QStringLiteral("-0123456789");
const QString HexDigits = QStringLiteral("0123456789ABCDEFabcdef");

// Thresholds are written and read back as signed 16-bit values, so FF FF shows as -1.
ParamCodec SignedWord()
{
    return ParamKinds::Numeric(EncodeSignedWord, DecodeSignedWord);
}

// Written signed, shown as the unsigned number of its two bytes.
ParamCodec SignedWordShownUnsigned()
{
    // The interval rows take digits only, so anything up to 65535 round-trips: FF FF reads back as
    // 65535, not -1.
    return ParamKinds::Numeric(EncodeSignedWord, DecodeWord);
}

// Every row is captioned from its id, so ids sharing the shown byte share a caption. `advanced`
// marks the ★ rows: the Star helpers and the last two rows of SensorRows pass true.
ParamRow Row(int id, const QString& name, const QString& description, ParamEditor editor, ParamCodec codec,
             bool advanced = false)
{
    return MakeRow(id, SensorCaption(id), name, std::move(editor), std::move(codec), description, advanced);
}

ParamRow Box(int id, const QString& name, int length, const QString& set, ParamCodec codec, const QString& description)
{
    return Row(id, name, description, ParamEditor::box(length, set), std::move(codec));
}

// The list shows `items`; the codec decides what the chosen item writes, either its text or a
// mapped value.
ParamRow List(int id, const QString& name, const QStringList& items, ParamCodec codec, const QString& description)
{
    return Row(id, name, description, ParamEditor::list(items), std::move(codec));
}

// A ★ row of 3 digits (one byte, at most 255) or 4 digits (two bytes, at
// most 6500).
ParamRow Star3(int id, const QString& name, const QString& description)
{
    return Row(id, name, description, ParamEditor::box(3, Digits), ParamKinds::Byte(), true);
}
ParamRow Star4(int id, const QString& name, const QString& description)
{
    return Row(id, name, description, ParamEditor::box(4, Digits), ParamKinds::Word6500(), true);
}

QStringList DebugLevels()
{
    QStringList levels;
    // Eleven items, "0" to "10", matching the range the 0x06 row describes.
    for (int i = 0; i <= 10; ++i)
        levels << QString::number(i);
    return levels;
}

} // namespace

const QStringList& SerialRates()
{
    // The port group's rate list and the 0x45 and 0x07 rows share this one list, so a rate chosen
    // in either place names the same text.
    return ParamLists::AllRates();
}

const QStringList& SerialFormats()
{
    // The format list is shared the same way, by the port group and the 0x46 row.
    return ParamLists::Formats();
}

QString SensorCaption(int paramId)
{
    // 0xF000 is 256 or more, so its high byte gives "F0"; 0x39 gives "39".
    return ByteToHex(std::uint8_t(paramId >= 256 ? (paramId >> 8) & 0xFF : paramId & 0xFF));
}

QByteArray EncodeSignedWord(QStringView text)
{
    // ParseDecimalInt decides what counts as a number. Any text it rejects gives an empty array,
    // which means invalid.
    const std::optional<qint32> v = ParseDecimalInt(text);
    // The range admits -65536, which adds up to 0 and encodes as 00 00. Values from 32768 to 65535
    // pass unchanged, so 40000 gives 9C 40.
    if (!v || *v > 65535 || *v < -65536)
        return {};
    // Example: -2 becomes 65534, which is written FF FE.
    const int word = *v < 0 ? *v + 65536 : *v;
    QByteArray out(2, '\0');
    out[0] = char((word >> 8) & 0xFF);
    out[1] = char(word & 0xFF);
    return out;
}

std::optional<QString> DecodeSignedWord(QByteArrayView value)
{
    // Fewer than two bytes cannot form the word. Bytes after the second are ignored.
    if (value.size() < 2)
        return std::nullopt;
    // Casting through quint16 and then qint16 turns the high bit into the sign: 80 00 gives -32768
    // and 7F FF gives 32767.
    return QString::number(qint16(quint16(quint8(value[0]) << 8 | quint8(value[1]))));
}

QList<ParamRow> SensorRows()
{
    using namespace ParamKinds;
    // Shared by the four alarm-threshold rows 0x55 to 0x58.
    const QString threshold =
        QStringLiteral("门限值*N后，得到的整数部分,范围：-32768至32767,压力N=100;温度N=10");
    // Shared by the hex-block rows: the login packet, the heartbeat send and answer, and the data
    // prefix.
    const QString hexBlock =
        QStringLiteral("最大长度为15个字节,HEX格式输入，仅用于网络通信协议为透明TCP或透明UDP时");
    const QStringList& onOff = ParamLists::OnOff();
    const QStringList protocols = {QStringLiteral("TCP-BVT"), QStringLiteral("UDP-BVT"), QStringLiteral("TCP Client"),
                                   QStringLiteral("UDP Master")};
    const QStringList beatModes = {QStringLiteral("无心跳包"), QStringLiteral("有心跳包，中心不应答"),
                                   QStringLiteral("有心跳包，中心应答")};
    const QString dashes = QStringLiteral("---------------------------");

    // Built by hand: only caption, name, description and value are set, and every other field
    // keeps ParamRow's defaults.
    ParamRow separator;
    separator.caption = SensorCaption(0);
    separator.name = dashes;
    separator.description = dashes;
    separator.value = QStringLiteral("以下为GPRS DTU通信参数");

    // The rate and format rows store the chosen item's text (ItemText). Flow control and the
    // protocol store a value mapped from the item; the protocols map to 8, 9, 1 and 4 in list
    // order. 0x31 and 0x34 are wrapped in Secret. 0xF000 goes out as a one-byte integer, though
    // its caption shows only F0.
    return {
        Box(0x39, QStringLiteral("设备名称"), 32, Any, Text(), QStringLiteral("支持中英文名称，报警短信以此为开始内容")),
        Box(0x3D, QStringLiteral("报警短信号码列表"), 256, DigitsAndComma, Text(),
            QStringLiteral("多个号码用逗号隔开，报警短信将发送到这些号码")),
        Box(0x56, QStringLiteral("超高报警门限(*N)"), 6, SignAndDigits, SignedWord(), threshold),
        Box(0x55, QStringLiteral("高报警门限(*N)"), 6, SignAndDigits, SignedWord(), threshold),
        Box(0x57, QStringLiteral("低报警门限(*N)"), 6, SignAndDigits, SignedWord(), threshold),
        Box(0x58, QStringLiteral("超低报警门限(*N)"), 6, SignAndDigits, SignedWord(), threshold),
        Box(0x59, QStringLiteral("单位"), 16, Any, Text(), QStringLiteral("测量值的单位名称")),
        Box(0x50, QStringLiteral("采样时间间隔"), 5, Digits, SignedWordShownUnsigned(),
            QStringLiteral("读取仪表数据的时间间隔，单位为秒")),
        Box(0x5C, QStringLiteral("MODBUS地址"), 5, Digits, IntBytes(1), QStringLiteral("仪表自身的Modbus从站地址,默认值为1")),
        List(0x45, QStringLiteral("串口波特率"), SerialRates(), ItemText(SerialRates()),
             QStringLiteral("串口通信速率，从300bps到115200bps可选")),
        List(0x46, QStringLiteral("串口参数"), SerialFormats(), ItemText(SerialFormats()),
             QStringLiteral("串口参数，包含数据位长度，奇偶校验位，停止位长度的设置")),
        List(0x47, QStringLiteral("串口流控"), onOff, Choice(onOff, ParamLists::OnOffValues()), QStringLiteral("选择打开或关闭串口流控功能")),
        separator,
        Box(0x30, QStringLiteral("DTU身份识别ID"), 8, Any, FixedText(8), QStringLiteral("8位ID号，在同一系统内不可重复")),
        Secret(Box(0x31, QStringLiteral("数据采集中心登陆口令"), 6, Any, FixedText(6), QStringLiteral("6位ASCII字符"))),
        Box(0x41, QStringLiteral("数据采集中心IP地址或域名"), 128, Any, NonEmptyText(),
            QStringLiteral("数据采集中心1的服务器公网地址")),
        Box(0x42, QStringLiteral("采集中心侦听端口号"), 16, Any, NonEmptyText(), QStringLiteral("采集中心的Socket侦听端口号")),
        List(0x40, QStringLiteral("网络通信协议"), protocols, Choice(protocols, {8, 9, 1, 4}),
             QStringLiteral("TCP/UDP通信协议选择")),
        Box(0x35, QStringLiteral("主DNS服务器IP地址"), 15, KeySets::DigitsAndPoint, IPv4(),
            QStringLiteral("主域名解析服务器的IP地址")),
        Box(0x36, QStringLiteral("备用DNS服务器IP地址"), 15, KeySets::DigitsAndPoint, IPv4(),
            QStringLiteral("备用域名解析服务器的IP地址")),
        Box(0x44, QStringLiteral("心跳包时间间隔"), 5, Digits, SignedWordShownUnsigned(),
            QStringLiteral("用于保持DTU长时间在线，一般设为4分钟")),
        Box(0x4C, QStringLiteral("登录包发送内容"), 30, HexDigits, HexBlock(), hexBlock),
        List(0x49, QStringLiteral("心跳模式"), beatModes, Choice(beatModes),
             QStringLiteral("仅用于网络通信协议为透明TCP或透明UDP时")),
        Box(0x4A, QStringLiteral("心跳发送内容"), 30, HexDigits, HexBlock(), hexBlock),
        Box(0x4B, QStringLiteral("心跳应答内容"), 30, HexDigits, HexBlock(), hexBlock),
        Box(0x4D, QStringLiteral("数据包前缀"), 30, HexDigits, HexBlock(), hexBlock),
        Box(0x32, QStringLiteral("APN 名称"), 16, Any, Text(), QStringLiteral("GPRS APN一般为CMNET，CDMA无需设置APN")),
        Box(0x33, QStringLiteral("APN 访问用户名"), 16, Any, Text(), QStringLiteral("GRPS一般为WAP，CDMA一般为CARD")),
        Secret(Box(0x34, QStringLiteral("APN 访问密码"), 16, Any, Text(), QStringLiteral("GPRS一般为WAP，CDMA一般为CARD"))),
        Box(0x38, QStringLiteral("DTU电话号码"), 256, DigitsAndComma, Text(),
            QStringLiteral("最大长度为16个数字，在同一系统内不可重复")),
        Box(0xF000, QStringLiteral("调试信息等级"), 5, Digits, IntBytes(1), QStringLiteral("默认值为0，10为最高调试信息等级")),

        Star4(0xA0, QStringLiteral("★AT命令监测间隔时间"), QStringLiteral("0-6500，单位：秒,0表示不监测")),
        Star3(0x51, QStringLiteral("★GSM/CDMA引擎不响应最大次数"), QStringLiteral("1-256次,0表示256次")),
        Star3(0x01, QStringLiteral("★AT命令连续出错最大次数"), QStringLiteral("1-256次，0表示256次")),
        Star4(0x52, QStringLiteral("★AT命令响应最长时间"), QStringLiteral("1-6500，单位:秒,0表示采用默认值（6秒）")),
        Star4(0x05, QStringLiteral("★短信列表间隔时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（60秒）")),
        Star3(0x53, QStringLiteral("★GSM/CDMA网络掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Star4(0x02, QStringLiteral("★PPP连接最长允许时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（60秒）")),
        Star4(0x54, QStringLiteral("★GPRS/CDMA网络在线监测时间"), QStringLiteral("1-6500，单位：秒，0表示不监测")),
        Star3(0xC5, QStringLiteral("★GPRS/CDMAIP网络掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Star4(0xC6, QStringLiteral("★GPRS/CDMA网络响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Star3(0xC7, QStringLiteral("★数据中心掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Star4(0xC8, QStringLiteral("★心跳响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Star4(0xA9, QStringLiteral("★登录响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Star3(0xAA, QStringLiteral("★登录失败最大次数"), QStringLiteral("1-256次，0表示256次")),
        Star3(0x5B, QStringLiteral("★TCP滑动窗口大小"), QStringLiteral("1-255，0表示采用默认值（4）")),
        Star4(0xAC, QStringLiteral("★TCP超时重传开始时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Star4(0x03, QStringLiteral("★TCP断开后重连的间隔时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Star4(0x08, QStringLiteral("★TCP保活监测间隔时间"), QStringLiteral("1-6500，单位：秒，0表示不进行TCP保活检测")),
        Star3(0x5D, QStringLiteral("★TCP超时重传最大次数"), QStringLiteral("1-256次，0表示256次")),
        Star4(0x5E, QStringLiteral("★DNS响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Star3(0x5F, QStringLiteral("★DNS失败最大次数"), QStringLiteral("1-256次，0表示256次")),
        Star4(0x04, QStringLiteral("★DTU延时关机时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Row(0x07, QStringLiteral("★内部串口波特率"), QStringLiteral("串口通信速率，从300bps到115200可选"),
            ParamEditor::list(SerialRates()), ItemText(SerialRates()), true),
        Row(0x06, QStringLiteral("★DTU调试级别"), QStringLiteral("0-10，0表示无调试信息，10表示输出所有调试信息"),
            ParamEditor::list(DebugLevels()), Choice(DebugLevels()), true),
    };
}

// One request per step, in list order.
QList<ParamReadStep> SensorReadSteps()
{
    // No ids set: every field keeps ParamReadStep's defaults.
    ParamReadStep defaults;
    ParamReadStep ijkl;
    // Raw bytes, not built through IdList.
    ijkl.ids = QByteArrayLiteral("IJKL");
    ParamReadStep sensor;
    // Eight ids in this order, 0x59 (the unit text) among them, and 0xF000 as a full two-byte id.
    sensor.ids = CfgProtoB::IdList({0x0050, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005C, 0xF000});
    ParamReadStep debugLevel;
    debugLevel.ids = CfgProtoB::IdList({0x0006});
    // Sent only in the advanced mode, since 0x06 is a ★ row.
    debugLevel.advancedOnly = true;
    return {defaults, ijkl, sensor, debugLevel};
}
