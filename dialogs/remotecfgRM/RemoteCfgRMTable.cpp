/*
 * Builds the cellular-DTU dialog's parameter table and its read-all steps. Local helpers turn a
 * one-byte code into a row captioned by its hex text, with a box or list editor and a codec. Count
 * and Time give most ★ rows one shared editor and codec and mark them advanced. RemoteCfgRMRows
 * lists the basic rows first and appends the ★ rows. RemoteCfgRMReadSteps asks for the basic set
 * with a plain request, then for the ★ codes in a second step used only in the advanced mode.
 */
#include "dialogs/remotecfgRM/RemoteCfgRMTable.h"

#include "dialogs/framework/CfgProtoB.h"
#include "platform/codec/Hex.h"

namespace {

// Built on the first call and kept alive for the reference it returns; the same list feeds both
// the editor and the Choice codec of row 0x40.
const QStringList& ProtocolList()
{
    static const QStringList items = {"TCP-BVT", "UDP-BVT", "TCP Client", "UDP Master"};
    return items;
}
// Kept in step with ProtocolList: four values in the same order, so entry i of the list sits
// beside value i, for example "TCP Client" beside 1 and "UDP Master" beside 4.
const QList<int> kProtocolValues = {8, 9, 1, 4};
// The same first-use static as ProtocolList, shared by the editor and the codec of the 0x49 row.
const QStringList& BeatModeList()
{
    static const QStringList items = {QStringLiteral("无心跳包"), QStringLiteral("有心跳包，中心不应答"),
                                      QStringLiteral("有心跳包，中心应答")};
    return items;
}

const QString Any;
const QString D = KeySets::Digits;
const QString I = KeySets::DigitsAndPoint;
const QString H = KeySets::HexUpper;

// Captions each row with its code's two hex digits, so 0x4C is shown as "4C"; a row is basic
// unless advanced is passed as true.
ParamRow Row(int code, const QString& name, ParamEditor editor, ParamCodec codec, const QString& description,
             bool advanced = false)
{
    return MakeRow(code, ByteToHex(std::uint8_t(code)), name, std::move(editor), std::move(codec), description, advanced);
}

// A text-box row, where length is the editor's maximum and set gives its allowed keys.
ParamRow Box(int code, const QString& name, int length, const QString& set, ParamCodec codec,
             const QString& description)
{
    return Row(code, name, ParamEditor::box(length, set), std::move(codec), description);
}

ParamRow List(int code, const QString& name, const QStringList& items, ParamCodec codec, const QString& description)
{
    return Row(code, name, ParamEditor::list(items), std::move(codec), description);
}

// The two kinds most ★ rows are: a count of one byte, a time of up to 6500.
ParamRow Count(int code, const QString& name, const QString& description)
{
    // Three digits are enough for any one-byte value up to 255, and the row is always advanced.
    return Row(code, name, ParamEditor::box(3, D), ParamKinds::Byte(), description, true);
}
ParamRow Time(int code, const QString& name, const QString& description)
{
    // Four digits are enough for 6500, the upper bound of the Word6500 codec; the row is always
    // advanced.
    return Row(code, name, ParamEditor::box(4, D), ParamKinds::Word6500(), description, true);
}

} // namespace

QList<ParamRow> RemoteCfgRMRows()
{
    using namespace ParamKinds;
    // Description texts shared by several rows below.
    const QString transparentOnly = QStringLiteral("最大长度为15个字节,HEX格式输入，仅用于网络通信协议为透明TCP或透明UDP时");
    const QString hexUpTo15 = QStringLiteral("最大长度为15个字节,HEX格式输入");
    const QString apnUser = QStringLiteral("GRPS一般为WAP，CDMA一般为CARD");
    const QString apnPassword = QStringLiteral("GPRS一般为WAP，CDMA一般为CARD");
    QList<ParamRow> rows = {
        Box(0x30, QStringLiteral("DTU身份识别ID"), 8, Any, FixedText(8), QStringLiteral("8位ID号，在同一系统内不可重复")),
        Secret(Box(0x31, QStringLiteral("数据采集中心登陆口令"), 6, Any, FixedText(6), QStringLiteral("6位ASCII字符"))),
        Box(0x41, QStringLiteral("数据采集中心IP地址或域名"), 128, Any, NonEmptyText(),
            QStringLiteral("数据采集中心1的服务器公网地址")),
        List(0x45, QStringLiteral("串口波特率"), ParamLists::AllRates(), Text(),
             QStringLiteral("串口通信速率，从300bps到115200bps可选")),
        List(0x46, QStringLiteral("串口参数"), ParamLists::Formats(), Text(),
             QStringLiteral("串口参数，包含数据位长度，奇偶校验位，停止位长度的设置")),
        List(0x47, QStringLiteral("串口流控"), ParamLists::OnOff(), Choice(ParamLists::OnOff(), ParamLists::OnOffValues()),
             QStringLiteral("选择打开或关闭串口流控功能")),
        List(0x40, QStringLiteral("网络通信协议"), ProtocolList(), Choice(ProtocolList(), kProtocolValues),
             QStringLiteral("TCP/UDP通信协议选择")),
        Box(0x35, QStringLiteral("主DNS服务器IP地址"), 15, I, IPv4(), QStringLiteral("主域名解析服务器的IP地址")),
        Box(0x36, QStringLiteral("备用DNS服务器IP地址"), 15, I, IPv4(), QStringLiteral("备用域名解析服务器的IP地址")),
        Box(0x42, QStringLiteral("采集中心侦听端口号"), 32, Any, NonEmptyText(),
            QStringLiteral("采集中心的Socket侦听端口号")),
        Box(0x44, QStringLiteral("心跳包时间间隔"), 5, D, Word(), QStringLiteral("用于保持DTU长时间在线，一般设为4分钟")),
        Box(0x4C, QStringLiteral("登录包发送内容"), 30, H, HexBlock(), transparentOnly),
        List(0x49, QStringLiteral("心跳模式"), BeatModeList(), Choice(BeatModeList()),
             QStringLiteral("仅用于网络通信协议为透明TCP或透明UDP时")),
        Box(0x4A, QStringLiteral("心跳发送内容"), 30, H, HexBlock(), transparentOnly),
        Box(0x4B, QStringLiteral("心跳应答内容"), 30, H, HexBlock(), transparentOnly),
        Box(0x4D, QStringLiteral("数据包前缀"), 30, H, HexBlock(), transparentOnly),
        Box(0x4E, QStringLiteral("连接成功通知"), 30, H, HexBlock(), hexUpTo15),
        Box(0x4F, QStringLiteral("断开通知"), 30, H, HexBlock(), hexUpTo15),
        Box(0x48, QStringLiteral("透明模式数据帧间隔时间"), 5, D, Word6500(),
            QStringLiteral("用于判断用户数据包结束的时间间隔(0-6500),单位为0.1秒")),
        Box(0x32, QStringLiteral("APN 名称"), 32, Any, Text(), QStringLiteral("GPRS APN一般为CMNET，CDMA无需设置APN")),
        Box(0x33, QStringLiteral("APN 访问用户名"), 32, Any, Text(), apnUser),
        Secret(Box(0x34, QStringLiteral("APN 访问密码"), 32, Any, Text(), apnPassword)),
        Box(0x38, QStringLiteral("DTU电话号码"), 16, D, Text(), QStringLiteral("最大长度为16个数字，在同一系统内不可重复")),
        Box(0x3D, QStringLiteral("中心短信号码"), 16, D, Text(), QStringLiteral("最大长度为16个数字，DTU将短消息发送到该号码")),
    };
    // The ★ rows come after every basic row and carry the advanced flag, set by Count, by Time, or
    // by the explicit true on the last two rows.
    rows += {
        Time(0x50, QStringLiteral("★AT命令监测间隔时间"), QStringLiteral("0-6500，单位：秒,0表示不监测")),
        Count(0x51, QStringLiteral("★GSM/CDMA引擎不响应最大次数"), QStringLiteral("1-256次,0表示256次")),
        Count(0x01, QStringLiteral("★AT命令连续出错最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time(0x52, QStringLiteral("★AT命令响应最长时间"), QStringLiteral("1-6500，单位:秒,0表示采用默认值（6秒）")),
        Time(0x05, QStringLiteral("★短信列表间隔时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（60秒）")),
        Count(0x53, QStringLiteral("★GSM/CDMA网络掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time(0x02, QStringLiteral("★PPP连接最长允许时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（60秒）")),
        Time(0x54, QStringLiteral("★GPRS/CDMA网络在线监测时间"), QStringLiteral("1-6500，单位：秒，0表示不监测")),
        Count(0x55, QStringLiteral("★GPRS/CDMAIP网络掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time(0x56, QStringLiteral("★GPRS/CDMA网络响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Count(0x57, QStringLiteral("★数据中心掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time(0x58, QStringLiteral("★心跳响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Time(0x59, QStringLiteral("★登录响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Count(0x5A, QStringLiteral("★登录失败最大次数"), QStringLiteral("1-256次，0表示256次")),
        Count(0x5B, QStringLiteral("★TCP滑动窗口大小"), QStringLiteral("1-255，0表示采用默认值（4）")),
        Time(0x5C, QStringLiteral("★TCP超时重传开始时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Time(0x03, QStringLiteral("★TCP断开后重连的间隔时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Time(0x08, QStringLiteral("★TCP保活监测间隔时间"), QStringLiteral("1-6500，单位：秒，0表示不进行TCP保活检测")),
        Count(0x5D, QStringLiteral("★TCP超时重传最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time(0x5E, QStringLiteral("★DNS响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Count(0x5F, QStringLiteral("★DNS失败最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time(0x04, QStringLiteral("★DTU延时关机时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Row(0x07, QStringLiteral("★内部串口波特率"), ParamEditor::list(ParamLists::AllRates()), Text(),
            QStringLiteral("串口通信速率，从300bps到115200可选"), true),
        // The level's decimal text as one byte; an empty text is refused.
        Row(0x06, QStringLiteral("★DTU调试级别"), ParamEditor::list(ParamLists::Levels()), Byte(),
            QStringLiteral("0-10，0表示无调试信息，10表示输出所有调试信息"), true),
    };
    return rows;
}

QList<ParamReadStep> RemoteCfgRMReadSteps()
{
    // Left with no ids, so the first step asks for the basic set with a request that names no
    // codes.
    ParamReadStep basic;
    ParamReadStep advanced;
    // Names the same 24 codes as the ★ rows, each one byte wide. They are grouped with the times
    // first and the counts last, not in row order.
    advanced.ids = CfgProtoB::IdList({0x50, 0x52, 0x54, 0x56, 0x02, 0x03, 0x08, 0x04, 0x05, 0x06, 0x07, 0x58,
                                      0x59, 0x5C, 0x5E, 0x51, 0x01, 0x53, 0x55, 0x57, 0x5A, 0x5B, 0x5D, 0x5F},
                                     CfgProtoB::IdWidth::Byte);
    // This step runs only in the advanced mode; the basic step runs in both modes.
    advanced.advancedOnly = true;
    return {basic, advanced};
}
