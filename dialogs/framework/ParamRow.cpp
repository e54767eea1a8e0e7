/*
 * Builds table rows and the codecs that turn an editor's text into value bytes and a read value
 * back into cell text. MakeRow fills every field of a row, and Secret sets the flag on a copy. The
 * ParamKinds functions pair a ParamCodecs.h encoder with a decoder, and they differ only in which
 * inputs the encoder refuses. The ParamLists functions hand out references to function-local
 * static lists that are built on their first call.
 */
#include "dialogs/framework/ParamRow.h"

#include "dialogs/framework/ParamCodecs.h"

namespace {

// The Encode* functions used through Numeric and IntBytes report bad input as empty bytes. This
// turns that into nullopt, so those kinds never write an empty value.
std::optional<QByteArray> Valid(const QByteArray& encoded)
{
    if (encoded.isEmpty())
        return std::nullopt;
    return encoded;
}

// This is the one decoder shared by Text, FixedText, NonEmptyText and ItemText.
ParamDecoder TextDecoder()
{
    return [](QByteArrayView value) -> std::optional<QString> { return DecodeText(value); };
}

} // namespace

ParamRow MakeRow(int paramId, const QString& caption, const QString& name, ParamEditor editor, ParamCodec codec,
                 const QString& description, bool advanced)
{
    ParamRow row;
    row.paramId = paramId;
    row.caption = caption;
    row.name = name;
    row.description = description;
    row.editor = std::move(editor);
    row.codec = std::move(codec);
    row.advanced = advanced;
    return row;
}

// It takes the row by value and returns the changed copy, so it can wrap a MakeRow(...) call
// inside a table's list.
ParamRow Secret(ParamRow row)
{
    row.secret = true;
    return row;
}

QString SecretMask()
{
    return QStringLiteral("******");
}

namespace ParamKinds {

// The encoder passes through Valid, so its empty result means invalid. The decoder is used as it
// is.
ParamCodec Numeric(QByteArray (*encode)(QStringView), std::optional<QString> (*decode)(QByteArrayView))
{
    return {[encode](const QString& text) { return Valid(encode(text)); }, decode};
}

ParamCodec Text()
{
    // There is no Valid check here, so unlike Numeric an empty byte result from the encoder is not
    // turned into invalid.
    return {[](const QString& text) { return EncodeCp936Text(text); }, TextDecoder()};
}

ParamCodec FixedText(int bytes)
{
    return {[bytes](const QString& text) -> std::optional<QByteArray> {
                std::optional<QByteArray> value = EncodeCp936Text(text);
                // The size is checked after encoding, so it counts code page bytes and not
                // characters: under FixedText(4), two characters of two bytes each pass, and four
                // such characters fail.
                if (!value || value->size() != bytes)
                    return std::nullopt;
                return value;
            },
            TextDecoder()};
}

ParamCodec NonEmptyText()
{
    return {[](const QString& text) -> std::optional<QByteArray> {
                // The empty text is refused before it is encoded, whatever the encoder would make
                // of it.
                if (text.isEmpty())
                    return std::nullopt;
                return EncodeCp936Text(text);
            },
            TextDecoder()};
}

ParamCodec Choice(const QStringList& items, const QList<int>& values)
{
    return {[items, values](const QString& text) -> std::optional<QByteArray> {
                const qsizetype i = items.indexOf(text);
                // The index is checked against `values` too, because `values` may be shorter than
                // `items`; an item with no value is invalid.
                if (i < 0 || i >= values.size())
                    return std::nullopt;
                // Only the low byte is sent: a value of 0x1FF goes out as 0xFF.
                return QByteArray(1, char(values[i] & 0xFF));
            },
            [items, values](QByteArrayView value) -> std::optional<QString> {
                if (value.isEmpty())
                    return std::nullopt;
                // Only the first byte is read, as an unsigned number. With OnOff and OnOffValues,
                // a byte of 0 finds index 1 and shows "关".
                const qsizetype i = values.indexOf(int(quint8(value[0])));
                return i >= 0 && i < items.size() ? items[i] : QString();
            }};
}

// For example, Choice(Rates()) writes "9600" as the byte 5.
ParamCodec Choice(const QStringList& items)
{
    QList<int> values;
    for (qsizetype i = 0; i < items.size(); ++i)
        values << int(i);
    return Choice(items, values);
}

ParamCodec ItemText(const QStringList& items)
{
    return {[items](const QString& text) -> std::optional<QByteArray> {
                if (!items.contains(text))
                    return std::nullopt;
                return EncodeCp936Text(text);
            },
            TextDecoder()};
}

ParamCodec IntBytes(int width)
{
    // Width 4 reads a signed 32-bit number and width 2 reads a word. Any other width, 1 or not,
    // reads a byte, while the encoder is still given the width as passed.
    ParamDecoder decode = width == 4 ? ParamDecoder(DecodeInt32) : width == 2 ? ParamDecoder(DecodeWord) : ParamDecoder(DecodeByte);
    return {[width](const QString& text) { return Valid(EncodeIntBytes(text, width)); }, std::move(decode)};
}

ParamCodec IPv4()
{
    return Numeric(EncodeIPv4, DecodeIPv4);
}

ParamCodec Word()
{
    return Numeric(EncodeWord, DecodeWord);
}

// It shares Word's decoder; only the encoder differs.
ParamCodec Word6500()
{
    return Numeric(EncodeWord6500, DecodeWord);
}

ParamCodec Byte()
{
    return Numeric(EncodeByte, DecodeByte);
}

ParamCodec EndChar()
{
    return Numeric(EncodeEndChar, DecodeEndChar);
}

ParamCodec HexBlock()
{
    return Numeric(EncodeHexBlock, DecodeHexBlock);
}

} // namespace ParamKinds

namespace ParamLists {

const QStringList& Rates()
{
    static const QStringList items = {"300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"};
    return items;
}

const QStringList& AllRates()
{
    static const QStringList items = {"300",   "600",   "1200",  "2400",  "4800",  "9600",
                                      "14400", "19200", "28800", "38400", "57600", "115200"};
    return items;
}

const QStringList& Formats()
{
    static const QStringList items = {"8N1", "8E1", "8O1", "7N1", "7E1", "7O1", "8N2", "8E2", "8O2", "7N2", "7E2", "7O2"};
    return items;
}

const QStringList& OnOff()
{
    static const QStringList items = {QStringLiteral("开"), QStringLiteral("关")};
    return items;
}

const QList<int>& OnOffValues()
{
    // These are matched by position with OnOff(): "开" is 1 and "关" is 0.
    static const QList<int> values = {1, 0};
    return values;
}

const QStringList& Levels()
{
    static const QStringList items = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
    return items;
}

} // namespace ParamLists
