/*
 * Builds the eDTU parameter table from small row makers that pick an editor, a codec and the
 * advanced flag. It also holds the dialog-specific codecs: texts limited in characters or in
 * code-page-936 bytes, a password that reads back empty, the MAC address and the I/O word. Every
 * row is captioned with the low byte of its id as two hex digits. Spacer and heading rows carry no
 * id or codec and only shape the grid. The two-step read-all and the MAC and I/O-word converters
 * used by the dialog sit at the end.
 */
#include "dialogs/remotecfgE/RemoteCfgETable.h"

#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/iocfg/IoConfigWord.h"
#include "platform/codec/Hex.h"

namespace {

const QString D = KeySets::Digits;
const QString I = KeySets::DigitsAndPoint;
const QString H = KeySets::HexUpper;
const QString Any;
// Built once, on the first call. It allows digits, point, comma and letters, so the box can hold
// several comma-separated addresses or domain names.
const QString& RemoteAddressKeys()
{
    static const QString set =
        QStringLiteral("0123456789.,abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ");
    return set;
}
const QString RemotePortKeys = QStringLiteral("0123456789,");


// A limit in QString characters, not bytes; TextUpToChars counts it that way.
constexpr int kPasswordMaxChars = 32;

// Accepts both letter cases, so "1a" and "1A" both pass EncodeMac.
bool IsHexDigit(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'F') || (u >= u'a' && u <= u'f');
}

// Wraps DecodeText as a ParamDecoder so that every text codec below decodes the same way.
ParamDecoder AsText()
{
    return [](QByteArrayView value) -> std::optional<QString> { return DecodeText(value); };
}

// Text of at most `chars` characters, the empty text too.
ParamCodec TextUpToChars(int chars)
{
    return {[chars](const QString& text) -> std::optional<QByteArray> {
                // Counts characters only: "设备" has size 2 and passes, although it encodes to 4
                // bytes.
                if (text.size() > chars)
                    return std::nullopt;
                return EncodeCp936Text(text);
            },
            AsText()};
}

// Text of at most `bytes` bytes in code page 936 (a Chinese character
// takes two), the empty text too.
ParamCodec TextUpToBytes(int bytes)
{
    return {[bytes](const QString& text) -> std::optional<QByteArray> {
                std::optional<QByteArray> value = EncodeCp936Text(text);
                // Both a failed encoding and an over-long result are invalid. With a limit of 32,
                // sixteen Chinese characters (32 bytes) pass and seventeen (34 bytes) do not.
                if (!value || value->size() > bytes)
                    return std::nullopt;
                return value;
            },
            AsText()};
}

// A password is sent as it is; read back it shows nothing.
ParamCodec Password()
{
    ParamCodec codec = TextUpToChars(kPasswordMaxChars);
    // Keeps the character-limited encoder but swaps in a decoder that ignores the bytes, so a read
    // never puts the password into its cell.
    codec.decode = [](QByteArrayView) -> std::optional<QString> { return QString(); };
    return codec;
}

ParamCodec Mac()
{
    // Adapts EncodeMac, which takes a QStringView, to the QString the codec is given.
    return {[](const QString& text) { return EncodeMac(text); }, DecodeMac};
}

ParamCodec IoWord()
{
    return {[](const QString& text) -> std::optional<QByteArray> { return EncodeIoWord(text); }, DecodeIoWord};
}

ParamRow Row(int id, const QString& name, ParamEditor editor, ParamCodec codec, const QString& description = {},
             bool advanced = false)
{
    // The caption is the low byte of the id in hex: 0x3D becomes "3D", and kConfigPasswordId 0xFA
    // becomes "FA".
    return MakeRow(id, ByteToHex(std::uint8_t(id)), name, std::move(editor), std::move(codec), description, advanced);
}

ParamRow Box(int id, const QString& name, int length, const QString& set, ParamCodec codec,
             const QString& description = {}, bool advanced = false)
{
    return Row(id, name, ParamEditor::box(length, set), std::move(codec), description, advanced);
}

ParamRow Choice(int id, const QString& name, const QStringList& items, const QList<int>& values,
                const QString& description = {})
{
    // Items map to the given values by position, e.g. "TCP-BVT" to 8 and "UDP-BVT" to 9.
    return Row(id, name, ParamEditor::list(items), ParamKinds::Choice(items, values), description);
}

ParamRow Choice(int id, const QString& name, const QStringList& items, const QString& description = {})
{
    // The overload without values leaves the item-to-byte mapping to ParamKinds::Choice(items).
    return Row(id, name, ParamEditor::list(items), ParamKinds::Choice(items), description);
}

// A list whose item text is sent as text.
ParamRow ChoiceText(int id, const QString& name, const QStringList& items, const QString& description = {})
{
    // The list only limits the input: the Text codec sends the chosen item's text, such as a baud
    // rate, rather than its index.
    return Row(id, name, ParamEditor::list(items), ParamKinds::Text(), description);
}

ParamRow PasswordRow(int id, const QString& name, int length, const QString& description)
{
    // A box with no key set, marked as PasswordEditor so the dialog shows the confirmation field,
    // and wrapped as Secret.
    ParamEditor editor = ParamEditor::box(length);
    editor.special = PasswordEditor;
    return Secret(Row(id, name, editor, Password(), description));
}

ParamRow MacRow(const QString& name, bool advanced)
{
    // The box length of 2 with upper-case hex keys matches a single MAC field; both MAC rows share
    // kMacId and so share the caption "30".
    ParamEditor editor = ParamEditor::box(2, KeySets::HexUpper);
    editor.special = MacEditor;
    return Row(kMacId, name, editor, Mac(), QStringLiteral("每个设备唯一的网络物理地址"), advanced);
}

ParamRow IoWordRow()
{
    // Sixteen hex digits hold the eight bytes that DecodeIoWord reads back.
    ParamEditor editor = ParamEditor::box(16, KeySets::HexUpper);
    editor.special = IoWordEditor;
    return Row(kIoWordId, QStringLiteral("I/O口参数配置"), editor, IoWord());
}

// No id, name or codec: the caption " " is the only thing that marks it, and the advanced flag
// hides it along with the ★ group.
ParamRow Spacer(bool advanced = false)
{
    ParamRow row;
    row.caption = QStringLiteral(" ");
    row.advanced = advanced;
    return row;
}

// The text goes into the name column, white on a light red background, with an empty caption.
ParamRow Heading(const QString& text, bool advanced = false)
{
    ParamRow row;
    row.name = text;
    row.advanced = advanced;
    row.textColor = QColor(Qt::white);
    row.backColor = QColor(0xFF, 0x70, 0x70);
    return row;
}

ParamRow Time6500(int id, const QString& name, const QString& description = {})
{
    // Four digits in a box with the Word6500 codec, always in the advanced group.
    return Box(id, name, 4, D, ParamKinds::Word6500(), description, true);
}

ParamRow Count(int id, const QString& name, const QString& description)
{
    // Three digits for one byte, 0 to 255, always in the advanced group.
    return Box(id, name, 3, D, ParamKinds::Byte(), description, true);
}

} // namespace

QString BasicMacRowName()
{
    return QStringLiteral("MAC地址");
}

QList<ParamRow> RemoteCfgERows()
{
    using namespace ParamKinds;
    const QString ascii32 = QStringLiteral("最多32位ASCII字符或16个汉字");
    // A list of debug levels sent through the Byte codec; it is built here and placed last in the
    // advanced group.
    ParamRow level = Row(0x50, QStringLiteral("★DTU调试级别"), ParamEditor::list(ParamLists::Levels()), Byte(),
                         QStringLiteral("0-10，0表示无调试信息，10表示输出所有调试信息"), true);
    return {
        PasswordRow(kConfigPasswordId, QStringLiteral("配置密码"), 6, QStringLiteral("6位ASCII字符")),
        Box(0x3D, QStringLiteral("设备名称"), 32, Any, TextUpToBytes(32), ascii32),
        Box(0x3E, QStringLiteral("设备地址"), 128, Any, TextUpToBytes(128), QStringLiteral("最多128位ASCII字符或64个汉字")),
        Box(0x3C, QStringLiteral("DTUID"), 8, Any, FixedText(8), QStringLiteral("8位ASCII字符")),
        Secret(Box(0x3F, QStringLiteral("登陆密码"), 6, Any, FixedText(6), QStringLiteral("6位ASCII字符"))),
        Spacer(),
        Heading(QStringLiteral("◆ 本机网络参数")),
        MacRow(BasicMacRowName(), false),
        Choice(0x35, QStringLiteral("自动获得IP地址"), ParamLists::OnOff(), ParamLists::OnOffValues(), QStringLiteral("通过DHCP方式分配IP地址")),
        Box(0x31, QStringLiteral("本机IP地址"), 15, I, IPv4()),
        Box(0x32, QStringLiteral("子网掩码"), 15, I, IPv4()),
        Box(0x33, QStringLiteral("网关IP地址"), 15, I, IPv4()),
        Choice(0x36, QStringLiteral("自动获得DNS IP地址"), ParamLists::OnOff(), ParamLists::OnOffValues()),
        Box(0x34, QStringLiteral("DNS服务器IP地址"), 15, I, IPv4(), QStringLiteral("域名解析服务器的IP地址")),
        IoWordRow(),
        Box(0x3B, QStringLiteral("维护端口号"), 5, D, Word()),
        Spacer(),
        Heading(QStringLiteral("◆ PPPOE参数")),
        Box(0x4C, QStringLiteral("APN名称"), 32, Any, Text(), ascii32),
        Choice(0x37, QStringLiteral("PPPOE模式"), {QStringLiteral("从不"), QStringLiteral("总是"), QStringLiteral("动态")}),
        Box(0x38, QStringLiteral("PPPOE用户名"), 32, Any, TextUpToChars(32), QStringLiteral("PPPoE用户名")),
        PasswordRow(kPppoePasswordId, QStringLiteral("PPPOE密码"), 32, QStringLiteral("PPPoE密码")),
        Spacer(),
        Heading(QStringLiteral("◆ 串口1参数")),
        Choice(0x40, QStringLiteral("网络模式"), QStringList{"TCP-BVT", "UDP-BVT"}, QList<int>{8, 9}),
        Box(0x41, QStringLiteral("远端IP地址/域名"), 320, RemoteAddressKeys(), NonEmptyText(),
            QStringLiteral("最多支持8个IP地址或域名，用逗号隔开")),
        Box(0x43, QStringLiteral("远端端口号"), 320, RemotePortKeys, NonEmptyText(),
            QStringLiteral("与远端地址对应，最多支持8个端口号，用逗号隔开")),
        Box(0x44, QStringLiteral("本地端口号"), 5, D, Word()),
        Box(0x4B, QStringLiteral("心跳时间（秒）"), 5, D, Word()),
        Choice(0x48, QStringLiteral("串口工作模式"), {QStringLiteral("透明传输模式"), QStringLiteral("用户控制模式")},
               QStringLiteral("串口工作模式，包括透明传输模式/用户控制模式")),
        ChoiceText(0x45, QStringLiteral("串口波特率"), ParamLists::Rates()),
        ChoiceText(0x46, QStringLiteral("串口参数"), ParamLists::Formats(), QStringLiteral("串口数据位，奇偶校验位，停止位长度的设置")),
        Choice(0x47, QStringLiteral("串口流控"), ParamLists::OnOff(), ParamLists::OnOffValues()),
        Box(0x49, QStringLiteral("透明模式数据结束符"), 2, H, EndChar(),
            QStringLiteral("收到该数据即视为一个数据包结束(00-FF)，空表示不使用")),
        Box(0x4A, QStringLiteral("透明模式数据帧间隔时间"), 5, D, Word6500(),
            QStringLiteral("在此时间内没有收到数据则视为一个数据包,单位：0.1秒")),
        Box(0x4D, QStringLiteral("DTU电话号码"), 16, D, Text(), QStringLiteral("最大长度为16个数字，在同一系统内不可重复")),

        Spacer(true),
        Heading(QStringLiteral("■高级参数"), true),
        MacRow(QStringLiteral("★MAC地址"), true),
        Time6500(0x5B, QStringLiteral("★PPPOE拨号最长时间")),
        Time6500(0x5C, QStringLiteral("★pppoe在线监控时间间隔")),
        Time6500(0x5D, QStringLiteral("★动态PPPOE无数据时自动断线时间")),
        Time6500(0x5E, QStringLiteral("★保活计时器时间")),
        Count(0x55, QStringLiteral("★TCP滑动窗口大小"), QStringLiteral("1-255，0表示采用默认值（4）")),
        Time6500(0x56, QStringLiteral("★TCP超时重传开始时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Time6500(0x5A, QStringLiteral("★TCP断开后重连的间隔时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（5秒）")),
        Count(0x57, QStringLiteral("★TCP超时重传最大次数"), QStringLiteral("1-256次，0表示256次")),
        Time6500(0x58, QStringLiteral("★DNS响应最长时间"), QStringLiteral("1-6500，单位：秒，0表示采用默认值（10秒）")),
        Count(0x59, QStringLiteral("★DNS失败最大次数"), QStringLiteral("1-256次，0表示256次")),
        level,
    };
}

QList<ParamReadStep> RemoteCfgEReadSteps()
{
    ParamReadStep basic;
    ParamReadStep advanced;
    // A fixed string of one-byte ids written in hex, asked for as a single request.
    advanced.ids = QByteArray::fromHex("5A045052535B5E5C5D56585154555759");
    // The step runs only in the advanced mode.
    advanced.advancedOnly = true;
    return {basic, advanced};
}

std::optional<QByteArray> EncodeMac(QStringView text)
{
    // Exactly six dash-separated fields are needed: "00-1A-2B-3C-4D" (five) and "0-1A-2B-3C-4D-5E"
    // (a one-digit field) both fail.
    const QList<QStringView> fields = text.split(u'-');
    if (fields.size() != 6)
        return std::nullopt;
    QByteArray mac;
    for (QStringView field : fields) {
        if (field.size() != 2 || !IsHexDigit(field[0]) || !IsHexDigit(field[1]))
            return std::nullopt;
        // Each field has already been checked to be two hex digits, so the masked value is one
        // byte, e.g. "5E" becomes 0x5E.
        mac.append(char(HexToInt(field) & 0xFF));
    }
    return mac;
}

std::optional<QString> DecodeMac(QByteArrayView value)
{
    // Bytes past the sixth are ignored; fewer than six give nullopt rather than a partial address.
    if (value.size() < 6)
        return std::nullopt;
    QStringList pairs;
    for (qsizetype i = 0; i < 6; ++i)
        pairs << ByteToHex(quint8(value[i]));
    return pairs.join(QLatin1Char('-'));
}

std::optional<QString> DecodeIoWord(QByteArrayView value)
{
    if (value.size() < kIoWordBytes)
        return std::nullopt;
    // Only the first kIoWordBytes bytes are shown, as hex digits, and any longer value is cut.
    return BytesToHex(value.first(kIoWordBytes));
}
