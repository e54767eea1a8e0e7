/*
 * Builds the broadcast dialog's parameter rows and its read-all batches. Every row is captioned by
 * FormatId4 of its id and pairs an editor with a ParamKinds codec. The editor is a text box of a
 * given length and key set, or a drop-down list. Secret wraps the two password rows. The read
 * batches list ids on their own, independently of the rows.
 */
#include "dialogs/BVWBCfg/BVWBCfgTable.h"

#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/ParamCodecs.h"

namespace {

const QString Any;
const QString D = KeySets::Digits;
const QString I = KeySets::DigitsAndPoint;

// The id serves both as the row's id and, through FormatId4, as its caption.
ParamRow Box(int id, const QString& name, int length, const QString& set, ParamCodec codec, const QString& description)
{
    return MakeRow(id, FormatId4(id), name, ParamEditor::box(length, set), std::move(codec), description);
}

// A choice is built through Box so that its caption and codec come the same way. Its editor is
// then replaced by a list of the same items the codec is given.
ParamRow Choice(int id, const QString& name, const QStringList& items, const QString& description)
{
    ParamRow row = Box(id, name, 0, Any, ParamKinds::Choice(items), description);
    row.editor = ParamEditor::list(items);
    return row;
}

} // namespace

QList<ParamRow> BVWBCfgRows()
{
    using namespace ParamKinds;
    // One description shared by both phone-number list rows.
    const QString numberLists = QStringLiteral("号码间以逗号隔开");
    return {
        Box(0x0030, QStringLiteral("终端身份ID"), 8, Any, FixedText(8), QStringLiteral("8位ID号，在同一系统内不可重复")),
        Secret(Box(0x0031, QStringLiteral("监控中心登录口令"), 6, Any, FixedText(6), QStringLiteral("6位登录密码"))),
        Box(0x0041, QStringLiteral("监控中心IP地址或域名"), 32, Any, NonEmptyText(), QStringLiteral("监控中心公网地址,多个中心以逗号隔开")),
        Box(0x0042, QStringLiteral("监控中心端口号"), 32, Any, NonEmptyText(), QStringLiteral("监控中心的Socket侦听端口号")),
        Box(0x0035, QStringLiteral("主DNS服务器IP地址"), 15, I, IPv4(), QStringLiteral("主域名解析服务器的IP地址")),
        Box(0x0036, QStringLiteral("备用DNS服务器IP地址"), 15, I, IPv4(), QStringLiteral("备用域名解析服务器的IP地址")),
        Box(0x0044, QStringLiteral("心跳包时间间隔"), 5, D, Word(), QStringLiteral("用于保持GPRS长时间在线，一般设为60秒")),
        Box(0x0032, QStringLiteral("APN 名称"), 32, Any, Text(), QStringLiteral("GPRS APN一般为CMNET，CDMA无需设置APN")),
        Box(0x0033, QStringLiteral("PPP用户名"), 32, Any, Text(), QStringLiteral("GRPS一般为WAP，CDMA一般为CARD")),
        Secret(Box(0x0034, QStringLiteral("PPP密码"), 32, Any, Text(), QStringLiteral("GPRS一般为WAP，CDMA一般为CARD"))),
        Choice(0x0605, QStringLiteral("GPRS在线模式"),
               {QStringLiteral("不在线"), QStringLiteral("一直在线"), QStringLiteral("按需在线")},
               QStringLiteral("选择登陆监控中心的模式")),
        Box(0x0722, QStringLiteral("GPRS报告间隔时间"), 3, D, IntBytes(2), QStringLiteral("单位：秒，0表示不报告")),
        Box(0x071A, QStringLiteral("短信报告时间间隔"), 5, D, IntBytes(2), QStringLiteral("单位：小时，0表示不报告")),
        Box(0x0712, QStringLiteral("FM预置频率"), 10, D, IntBytes(4), QStringLiteral("单位：KHz")),
        Box(0x0700, QStringLiteral("管理员号码列表"), 500, Any, Text(), numberLists),
        Box(0x0719, QStringLiteral("超级用户号码列表"), 500, Any, Text(), numberLists),
        Box(0x0704, QStringLiteral("TTS语音播放次数"), 3, D, IntBytes(1), QString()),
        Box(0x0718, QStringLiteral("功放打开最长时间"), 3, D, IntBytes(2), QStringLiteral("单位：分钟")),
        Box(0x071F, QStringLiteral("报警信号音时间"), 3, D, IntBytes(2), QStringLiteral("单位：秒")),
    };
}

// Each of the 19 row ids appears in exactly one batch. The first batch asks for 15 ids, 11 of
// which have rows; the second asks for 17, of which 8 have rows.
QList<ParamReadStep> BVWBCfgReadSteps()
{
    ParamReadStep first;
    first.ids = CfgProtoB::IdList({0x0030, 0x0031, 0x0041, 0x0045, 0x0046, 0x0047, 0x0040, 0x0035, 0x0036, 0x0042,
                                   0x0044, 0x0032, 0x0033, 0x0034, 0x0605});
    ParamReadStep second;
    second.ids = CfgProtoB::IdList({0x0700, 0x0719, 0x0704, 0x0718, 0x071A, 0x071E, 0x071F, 0x0720, 0x0721, 0x0722,
                                    0x003C, 0xF008, 0xF000, 0xF004, 0x0712, 0xF005, 0x0603});
    return {first, second};
}
