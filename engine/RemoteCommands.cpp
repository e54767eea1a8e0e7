// The host's extension commands (serial-port switch and data, I/O lines,
// power-down, analogue values) and configuration requests: each builds a
// remote payload and sends it as one frame.
#include "dialogs/framework/CfgProtoB.h"
#include "engine/DataCenter.h"
#include "engine/ExpansionReport.h"
#include "engine/Quorilink.h"
#include "engine/RemoteDialogs.h"
#include "engine/protocol/ByteFields.h"
#include "engine/protocol/LinkProtocol.h"

namespace {

constexpr int kOutOfRange = -4;

enum ExpansionRequest : quint8 {
    erFirstPortData = 0x5A,
    erSecondPortData = 0x10,
    erPowerDown = 0x20,
    erAnalogueValues = 0x19,
};

QByteArray TwoBytes(int first, int second)
{
    QByteArray bytes(2, '\0');
    bytes[0] = char(first);
    bytes[1] = char(second);
    return bytes;
}

// All of the payload in one frame; the answers are those of SendRemote.
int SendWhole(TDataCenter& engine, const QByteArray& id, const QByteArray& payload, RemoteType type)
{
    TDTUChannel* c = engine.FindDTU(id);
    if (!c)
        return -3;
    return engine.SendRemoteFrame(c, payload, type);
}

// The I/O request code for OperMode 0, 1, 2: the DTU's own numbering.
quint8 IoRequestCode(int operMode, QByteArrayView version)
{
    const quint8 base = UsesShiftedIoCodes(version) ? 3 : 5;
    return quint8(base - operMode);
}

// The configuration requests are built like the cellular-DTU dialog's own,
// and show up in its frame log once it exists.
int SendConfigRequest(TDataCenter& engine, const QByteArray& id, const QByteArray& request)
{
    if (engine.Owner)
        if (TRemoteDialogs* dialogs = engine.Owner->openedDialogs())
            dialogs->LogHostConfigRequest(request);
    return SendWhole(engine, id, request, rtConfig);
}

} // namespace

int TDataCenter::EXPComCtr(const QByteArray& id, int comId, int onOff)
{
    if ((comId != 1 && comId != 2) || (onOff != 0 && onOff != 1))
        return kOutOfRange;
    const QByteArray payload = TwoBytes(comId, onOff);
    return SendWhole(*this, id, payload, rtExpansion);
}

int TDataCenter::EXPComSend(const QByteArray& id, int comId, const QByteArray& payload)
{
    if (comId != 1 && comId != 2)
        return kOutOfRange;
    const char prefix = char(comId == 1 ? erFirstPortData : erSecondPortData);
    return SendWhole(*this, id, prefix + payload, rtExpansion);
}

int TDataCenter::EXPIO(const QByteArray& id, int operMode, int operMap, int ioData)
{
    if (operMode < 0 || operMode > 2)
        return kOutOfRange;
    QByteArray payload(1, char(IoRequestCode(operMode, VersionOf(id))));
    AppendU16BE(payload, quint16(operMap));
    AppendU16BE(payload, quint16(ioData));
    return SendWhole(*this, id, payload, rtExpansion);
}

int TDataCenter::EXPDTUDown(const QByteArray& id, int mode)
{
    const QByteArray payload = TwoBytes(erPowerDown, mode & 0xFF);
    return SendWhole(*this, id, payload, rtExpansion);
}

int TDataCenter::GetADValue(const QByteArray& id)
{
    return SendWhole(*this, id, QByteArray(1, char(erAnalogueValues)), rtExpansion);
}

int TDataCenter::CfgWriteParam(const QByteArray& id, int cmd, const QByteArray& value)
{
    return SendConfigRequest(*this, id, CfgProtoB::BuildFrame(quint16(cmd), value));
}

int TDataCenter::CfgGetParam(const QByteArray& id, const QByteArray& codes)
{
    return SendConfigRequest(*this, id, CfgProtoB::BuildReadRequest(codes));
}

int TDataCenter::CfgReset(const QByteArray& id)
{
    return SendConfigRequest(*this, id, CfgProtoB::BuildFrame(CfgProtoB::ResetDevice));
}
