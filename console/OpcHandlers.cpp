// The OPC text bridge: the outbox and its flush to the clients, write
// commands from the clients into `writebuf` and the poll that executes
// them, and the serial relay's reads from COM1.
#include "console/ControlHost.h"
#include "console/DM1.h"
#include "console/Messages.h"
#include "console/OpcBridge.h"
#include "console/OpcWrite.h"
#include "console/SerialRelay.h"
#include "console/TfrmMain.h"

namespace {

constexpr int kOutputs = 2; // EXPIO mode of the outputs

const QString kWriteBufFailed = QStringLiteral("Write Buf Failed");

} // namespace

void TfrmMain::QueueOpcLine(const QString& text)
{
    opcOutbox_.queue(text);
}

void TfrmMain::QueueOpcRawLine(const QByteArray& bytes)
{
    opcOutbox_.queueBytes(bytes);
}

void TfrmMain::FlushOpcOutbox()
{
    const QByteArray bytes = opcOutbox_.takeAll();
    if (!bytes.isEmpty() && opcSender_)
        opcSender_(bytes);
}

void TfrmMain::ServerSocket1ClientConnect()
{
    AddLog(QStringLiteral("OPC Server建立连接"));
}

void TfrmMain::ServerSocket1ClientRead(const QByteArray& block)
{
    // A database error loses the command and shows the error once the
    // socket's event has returned.
    try {
        StoreOpcWrite(block);
    } catch (const std::exception& e) {
        PostApplicationError(QString::fromUtf8(e.what()), this);
    }
}

void TfrmMain::StoreOpcWrite(const QByteArray& block)
{
    const std::optional<OpcWriteCommand> command = ParseOpcWrite(block);
    if (!command)
        return;
    dm_.appendWrite(command->id, command->action, command->value);
}

void TfrmMain::PollWriteBuf()
{
    QList<TDataModule1::WriteRow> rows;
    try {
        rows = dm_.writeRows();
    } catch (const DatabaseError&) {
        AddLog(kWriteBufFailed);
        return;
    }
    for (const TDataModule1::WriteRow& row : rows) {
        // A row whose execution fails is deleted like any other, so that it
        // cannot hold up the rows behind it; the rest wait for the next tick.
        bool failed = false;
        try {
            ExecuteWrite(row.id, row.action, row.value);
        } catch (const std::exception&) {
            failed = true;
        }
        try {
            dm_.deleteWrite(row.key);
        } catch (const DatabaseError&) {
            failed = true;
        }
        if (failed) {
            AddLog(kWriteBufFailed);
            return;
        }
    }
}

void TfrmMain::ExecuteWrite(const QString& id, const QString& action, const QByteArray& value)
{
    const OpcWriteEffect effect = OpcWriteEffectOf(action, value);
    switch (effect.kind) {
    case OpcWriteEffect::SetOutput:
        Quorilink1().EXPIO(id, kOutputs, effect.map, effect.data);
        break;
    case OpcWriteEffect::SendCom1:
        Quorilink1().SendData(id, effect.bytes);
        break;
    case OpcWriteEffect::None:
        break;
    }
}

void TfrmMain::XModem1Data(const QByteArray& bytes)
{
    // Raw text, byte for byte: no ID, no key, whatever the device's code.
    QueueOpcRawLine(bytes);
}
