/*
 * Builds the standard-DTU dialog's parameter table and its read-all plan. Small helpers wrap
 * MakeRow so each row states only its id, caption, editor, codec and description. Box is for typed
 * text limited in length and characters, and Choice is for a list sent by index or by an explicit
 * value list. ChoiceText is for a list sent as its text, and Count and Time6500 make the advanced
 * rows. The rows appear in the order listed, and RemoteCfgReadSteps names groups of the same
 * one-byte ids.
 */
#include "dialogs/remotecfg/RemoteCfgTable.h"

#include "platform/codec/Hex.h"

namespace {

const QStringList& WorkModeList()
{
    static const QStringList items = {QStringLiteral("透明传输模式"), QStringLiteral("用户控制模式"),
                                      QStringLiteral("工业MODEM模式")};
    return items;
}
const QStringList& ProtocolList()
{
    static const QStringList items = {"TCP-BVT", "UDP-BVT", "TCP Client", "UDP Master", "TCP Server", "UDP Slave"};
    return items;
}
// Pairs with ProtocolList by position, so "UDP Slave" is sent as 7, not 5. Both lists must keep
// the same length and order.
const QList<int> kProtocolValues = {0, 1, 2, 3, 4, 7};
const QStringList& ReloginList()
{
    static const QStringList items = {
        QStringLiteral("连续登录"),       QStringLiteral("不主动登录"),     QStringLiteral("时间指数递增方式登录"),
        QStringLiteral("每隔10秒登录"),   QStringLiteral("每隔30秒登录"),   QStringLiteral("每隔1分钟登录"),
        QStringLiteral("每隔2分钟登录"),  QStringLiteral("每隔5分钟登录"),  QStringLiteral("每隔10分钟登录"),
        QStringLiteral("每隔30分钟登录"), QStringLiteral("每隔60分钟登录")};
    return items;
}
const QStringList& DtuTypeList()
{
    static const QStringList items = {"GPRS/CDMA DTU", "SMS DTU"};
    return items;
}
const QStringList& SmsTypeList()
{
    static const QStringList items = {QStringLiteral("数据短信"), QStringLiteral("文字短信")};
    return items;
}

// The editors' character sets.
const QString D = KeySets::Digits;
const QString I = KeySets::DigitsAndPoint;
const QString H = KeySets::HexUpper;
// Letters, digits, the point, the comma and punctuation, so several addresses or ports can be
// typed as one comma-separated line.
const QString& A()
{
    static const QString set = QStringLiteral("~!@#$%^&*()-+_=|\\0123456789.,ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return set;
}
const QString Any;

ParamRow Row(int id, const QString& name, ParamEditor editor, ParamCodec codec, const QString& description,
             bool advanced = false)
{
    // The caption is the id as two hex digits; for example 0x3E gives "3E".
    return MakeRow(id, ByteToHex(std::uint8_t(id)), name, std::move(editor), std::move(codec), description, advanced);
}

ParamRow Box(int id, const QString& name, int length, const QString& set, ParamCodec codec, const QString& description)
{
    return Row(id, name, ParamEditor::box(length, set), std::move(codec), description);
}

ParamRow Choice(int id, const QString& name, const QStringList& items, const QList<int>& values,
                const QString& description)
{
    // Items and values pair by position.
    return Row(id, name, ParamEditor::list(items), ParamKinds::Choice(items, values), description);
}

ParamRow Choice(int id, const QString& name, const QStringList& items, const QString& description)
{
    return Row(id, name, ParamEditor::list(items), ParamKinds::Choice(items), description);
}

// A list editor whose item text is sent as text.
ParamRow ChoiceText(int id, const QString& name, const QStringList& items, const QString& description,
                    bool advanced = false)
{
    // The row's value is sent as the picked item's own text, for example a rate as it is listed.
    return Row(id, name, ParamEditor::list(items), ParamKinds::Text(), description, advanced);
}

ParamRow Separator()
{
    // Only name, value and description are set, and everything else keeps ParamRow's defaults. The
    // dashes and the note mark where the less-used rows begin.
    ParamRow row;
    row.name = QString(69, QLatin1Char('-'));
    row.value = QStringLiteral("  (以下为不常用参数)");
    row.description = QString(106, QLatin1Char('-'));
    return row;
}

ParamRow Count(int id, const QString& name, const QString& description)
{
    // Up to three digits through the Byte codec, flagged advanced.
    return Row(id, name, ParamEditor::box(3, D), ParamKinds::Byte(), description, true);
}

ParamRow Time6500(int id, const QString& name, const QString& description)
{
    // Up to four digits through Word6500, flagged advanced.
    return Row(id, name, ParamEditor::box(4, D), ParamKinds::Word6500(), description, true);
}

} // namespace

QList<ParamRow> RemoteCfgRows()
{
    using namespace ParamKinds;
    // Shared descriptions of the four multi-centre rows, whose A() set allows the commas.
    const QString aLists = QStringLiteral("多个地址之间用逗号隔开");
    const QString pLists = QStringLiteral("多个端口之间用逗号隔开");
    // The list order is the display order: 14 basic rows, the separator, 22 more, and then the 23
    // ★ rows. Each ★ row is flagged advanced, by Count, by Time6500 or by an explicit true.
    return {
        Choice(0x30, QStringLiteral("DTU工作模式"), WorkModeList(), QStringLiteral("分别为透明传输模式，用户控制模式，工业MODEM模式")),
        Box(0x3E, QStringLiteral("DTU身份识别ID"), 8, Any, FixedText(8), QStringLiteral("8位ID号，在同一系统内不可重复")),
        Secret(Box(0x40, QStringLiteral("数据采集中心登陆口令"), 6, Any, FixedText(6), QStringLiteral("6位ASCII字符"))),
        Box(0x39, QStringLiteral("数据采集中心1 IP地址"), 15, I, IPv4(), QStringLiteral("数据采集中心1的服务器公网IP地址")),
        Box(0x36, QStringLiteral("数据采集中心1域名"), 32, Any, Text(), QStringLiteral("该域名用于DTU自动解析出采集中心1的IP地址")),
        Box(0x79, QStringLiteral("数据中心地址或域名"), 64, A(), Text(), aLists),
        Box(0x7A, QStringLiteral("数据中心端口"), 64, A(), Text(), pLists),
        Box(0x7B, QStringLiteral("备用数据中心地址或域名"), 64, A(), Text(), aLists),
        Box(0x7C, QStringLiteral("备用数据中心端口"), 64, A(), Text(), pLists),
        ChoiceText(0x34, QStringLiteral("串口波特率"), ParamLists::Rates(), QStringLiteral("串口通信速率，从300bps到115200可选")),
        ChoiceText(0x49, QStringLiteral("串口参数"), ParamLists::Formats(), QStringLiteral("串口参数，包含数据位长度，奇偶校验位，停止位长度的设置")),
        Choice(0x4B, QStringLiteral("串口流控"), ParamLists::OnOff(), ParamLists::OnOffValues(), QStringLiteral("选择打开或关闭串口流控功能")),
        Box(0x89, QStringLiteral("GPS数据上传间隔"), 5, D, Word(), QStringLiteral("GPS数据上传间隔,单位为秒,1-65000")),
        Box(0x90, QStringLiteral("AD采集时间间隔"), 5, D, Word(), QStringLiteral("AD采集时间间隔,单位为秒")),
        Separator(),
        Choice(0x3C, QStringLiteral("网络通信协议"), ProtocolList(), kProtocolValues, QStringLiteral("TCP/UDP通信协议选择")),
        Box(0x35, QStringLiteral("DNS服务器IP地址"), 15, I, IPv4(), QStringLiteral("域名解析服务器的IP地址")),
        Choice(0x86, QStringLiteral("自动获取DNS使能"), ParamLists::OnOff(), ParamLists::OnOffValues(), QStringLiteral("选择打开或关闭自动获取DNS的功能")),
        Box(0x43, QStringLiteral("DTU本地端口号"), 5, D, Word(), QStringLiteral("DTU设备的本地Socket端口号")),
        Box(0x44, QStringLiteral("采集中心侦听端口号"), 5, D, Word(), QStringLiteral("采集中心的Socket侦听端口号")),
        Box(0x3D, QStringLiteral("心跳包时间间隔"), 5, D, Word(), QStringLiteral("用于保持DTU长时间在线，一般设为5分钟")),
        Box(0x41, QStringLiteral("透明模式数据结束符"), 2, H, EndChar(), QStringLiteral("用于判断用户数据结束的字符(00-FF)，空表示没有结束符")),
        Box(0x42, QStringLiteral("透明模式数据帧间隔时间"), 5, D, Word6500(), QStringLiteral("用于判断用户数据包结束的时间间隔(0-6500),单位为0.1秒")),
        Box(0x31, QStringLiteral("APN 名称"), 32, Any, Text(), QStringLiteral("GPRS APN一般为CMNET，CDMA无需设置APN")),
        Box(0x32, QStringLiteral("APN 访问用户名"), 32, Any, Text(), QStringLiteral("GRPS一般为WAP，CDMA一般为CARD")),
        Secret(Box(0x33, QStringLiteral("APN 访问密码"), 32, Any, Text(), QStringLiteral("GPRS一般为WAP，CDMA一般为CARD"))),
        Choice(0x4C, QStringLiteral("DTU重登陆模式"), ReloginList(), QStringLiteral("选择DTU重新登陆中心的间隔模式")),
        Box(0x3A, QStringLiteral("数据采集中心2 IP地址"), 15, I, IPv4(), QStringLiteral("数据采集中心2的服务器公网IP地址")),
        Box(0x37, QStringLiteral("数据采集中心2域名"), 32, Any, Text(), QStringLiteral("用于DTU自动解析出采集中心2的IP地址")),
        Box(0x3B, QStringLiteral("数据采集中心3 IP地址"), 15, I, IPv4(), QStringLiteral("数据采集中心3的服务器公网IP地址")),
        Box(0x38, QStringLiteral("数据采集中心3域名"), 32, Any, Text(), QStringLiteral("用于DTU自动解析出采集中心3的IP地址")),
        Box(0x3F, QStringLiteral("DTU电话号码"), 16, D, Text(), QStringLiteral("最大长度为16个数字，在同一系统内不可重复")),
        Box(0x47, QStringLiteral("远程唤醒电话号码"), 16, D, Text(), QStringLiteral("最大长度为16个数字，只有该号码的呼入才能唤醒DTU")),
        Box(0x48, QStringLiteral("中心短信号码"), 16, D, Text(), QStringLiteral("最大长度为16个数字，DTU将短消息发送到该号码")),
        Choice(0x45, QStringLiteral("DTU类型"), DtuTypeList(), QStringLiteral("DTU类型选择，包括GPRS/CDMA DTU，SMS DTU两种类型")),
        Choice(0x4D, QStringLiteral("短信类型"), SmsTypeList(), QStringLiteral("短信类型选择，包括数据短信和文字短信两种类型")),
        Choice(0x4A, QStringLiteral("短信使能"), ParamLists::OnOff(), ParamLists::OnOffValues(), QStringLiteral("选择打开或关闭DTU短信功能")),

        Time6500(0x50, QStringLiteral("★AT命令监测间隔时间"), QStringLiteral("0-6500，单位：秒,0表示不监测")),
        Count(0x51, QStringLiteral("★GSM/CDMA引擎不响应最大次数"), QStringLiteral("1-256次,0表示256次")),
        Count(0x01, QStringLiteral("★AT命令连续出错最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time6500(0x52, QStringLiteral("★AT命令响应最长时间"), QStringLiteral("1-6500，单位:秒,0表示采用默认值（6秒）")),
        Time6500(0x05, QStringLiteral("★短信列表间隔时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（60秒）")),
        Count(0x53, QStringLiteral("★GSM/CDMA网络掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time6500(0x02, QStringLiteral("★PPP连接最长允许时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（60秒）")),
        Time6500(0x54, QStringLiteral("★GPRS/CDMA网络在线监测时间"), QStringLiteral("1-6500，单位：秒，0表示不监测")),
        Count(0x55, QStringLiteral("★GPRS/CDMAIP网络掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time6500(0x56, QStringLiteral("★GPRS/CDMA网络响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Count(0x57, QStringLiteral("★数据中心掉线最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time6500(0x58, QStringLiteral("★心跳响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Time6500(0x59, QStringLiteral("★登录响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Count(0x5A, QStringLiteral("★登录失败最大次数"), QStringLiteral("1-256次，0表示256次")),
        Count(0x5B, QStringLiteral("★TCP滑动窗口大小"), QStringLiteral("1-255，0表示采用默认值（4）")),
        Time6500(0x5C, QStringLiteral("★TCP超时重传开始时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Time6500(0x03, QStringLiteral("★TCP断开后重连的间隔时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Count(0x5D, QStringLiteral("★TCP超时重传最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time6500(0x5E, QStringLiteral("★DNS响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Count(0x5F, QStringLiteral("★DNS失败最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time6500(0x04, QStringLiteral("★DTU延时关机时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        ChoiceText(0x07, QStringLiteral("★内部串口波特率"), ParamLists::Rates(), QStringLiteral("串口通信速率，从300bps到115200可选"), true),
        Row(0x06, QStringLiteral("★DTU调试级别"), ParamEditor::list(ParamLists::Levels()), ParamKinds::Byte(),
            QStringLiteral("0-10，0表示无调试信息，10表示输出所有调试信息"), true),
    };
}

QList<ParamReadStep> RemoteCfgReadSteps()
{
    // basic keeps ParamReadStep's defaults, and only the later steps name their ids and failure
    // texts.
    ParamReadStep basic;
    ParamReadStep centres;
    // These are the ids of the four multi-centre address and port rows.
    centres.ids = QByteArray::fromHex("797A7B7C");
    centres.noReplyText = QStringLiteral("[多中心参数读取失败！]");
    centres.badCommandText = QStringLiteral("[多中心参数读取失败，返回数据包命令字非法！]");
    ParamReadStep intervals;
    // These are the auto-DNS row 0x86 and the GPS and AD interval rows.
    intervals.ids = QByteArray::fromHex("868990");
    intervals.noReplyText = QStringLiteral("[GPS间隔参数读取失败，设备无响应！]");
    intervals.badCommandText = QStringLiteral("[GPS间隔参数读取失败，返回数据包命令字非法！]");
    ParamReadStep advanced;
    // The same 23 ids as the ★ rows, in another order. This step is flagged for advanced mode
    // only.
    advanced.ids = QByteArray::fromHex("5052545602030405060758595C5E51015355575A5B5D5F");
    advanced.advancedOnly = true;
    // Returned in order: basic first, advanced last.
    return {basic, centres, intervals, advanced};
}
