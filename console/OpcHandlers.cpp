// The OPC text bridge: its listener, the outbox and its flush to the
// clients, write commands from the clients into `writebuf` and the poll
// that executes them, and the serial relay's reads from COM1.
#include "console/ControlHost.h"
#include "console/DM1.h"
#include "console/Messages.h"
#include "console/OpcBadLines.h"
#include "console/OpcBridge.h"
#include "console/OpcWrite.h"
#include "console/OpcWriteBuffer.h"
#include "console/SerialRelay.h"
#include "console/TfrmMain.h"

#include <QTimer>

namespace {

constexpr int kOutputs = 2; // EXPIO mode of the outputs

static_assert(OpcWaitingBudget::MaxClients == OpcBridge::MaxClients, "a share for each client the bridge serves");

// Without a setting the bridge serves an OPC server on this machine only:
// its port takes commands for the DTUs without any login.
const QString kLoopback = QStringLiteral("127.0.0.1");

} // namespace

QString OpcListenAddress(const QString& configured)
{
    if (!configured.isEmpty())
        return configured;
    const QString fromEnvironment = qEnvironmentVariable("QUORI_OPC_ADDRESS").trimmed();
    return fromEnvironment.isEmpty() ? kLoopback : fromEnvironment;
}

void TfrmMain::StartOpcBridge(int port, const QString& address)
{
    OpcWriteBuffer::Hooks writeHooks;
    writeHooks.log = [this](const QString& line) { AddLog(line); };
    // A database error loses the command and shows the error once the
    // socket's event has returned.
    writeHooks.reportError = [this](const QString& text) { PostApplicationError(text, this); };
    writeHooks.execute = [this](const TDataModule1::WriteRow& row) { ExecuteWrite(row.id, row.action, row.value); };
    opcWrites_ = std::make_unique<OpcWriteBuffer>(dm_, std::move(writeHooks));
    opcBadLines_ = std::make_unique<OpcBadLines>(
        dm_, [this](const QString& line) { QueueOpcLine(line); }, [this](const QString& line) { AddLog(line); });

    serverSocket1_ = new OpcBridge(this);
    serverSocket1_->onClientConnect = [this](OpcBridge::ClientId client, const QString& peer) {
        opcWrites_->clientConnected(client, peer);
        ServerSocket1ClientConnect();
    };
    serverSocket1_->onClientDisconnect = [this](OpcBridge::ClientId client, bool reset) {
        opcWrites_->clientLeft(client, reset);
    };
    serverSocket1_->onClientRefused = [this] {
        AddLog(QStringLiteral("OPC Server连接数已达上限%1,新连接被拒绝").arg(OpcBridge::MaxClients));
    };
    serverSocket1_->onClientRead = [this](OpcBridge::ClientId client, QByteArrayView block) {
        ServerSocket1ClientRead(client, block);
    };
    setOpcSender([this](const OpcBatch& batch) { serverSocket1_->sendToAll(batch); });
    const QString listenAddress = OpcListenAddress(address);
    if (!serverSocket1_->listen(uint16_t(port), listenAddress)) {
        const QString text = QStringLiteral("OPC服务端口%1(地址%2)监听失败:%3")
                                 .arg(port)
                                 .arg(listenAddress, serverSocket1_->listenError());
        PostApplicationError(text, this);
    }
}

void TfrmMain::QueueOpcLine(const QString& text)
{
    // Lines wait unbounded only while each tick takes them.
    opcOutbox_.setBounded(!timer1_->isActive());
    opcOutbox_.queue(text);
}

void TfrmMain::QueueOpcRawLine(const QByteArray& bytes)
{
    opcOutbox_.setBounded(!timer1_->isActive());
    opcOutbox_.queueBytes(bytes);
}

void TfrmMain::FlushOpcOutbox()
{
    // Also without lines: a client that fell behind and reads again is
    // sent the newest values it missed.
    const OpcBatch batch = opcOutbox_.take();
    if (opcSender_)
        opcSender_(batch);
}

void TfrmMain::ServerSocket1ClientConnect()
{
    AddLog(QStringLiteral("OPC Server建立连接"));
}

void TfrmMain::ServerSocket1ClientRead(OpcBridge::ClientId client, QByteArrayView block)
{
    opcWrites_->read(client, block);
}

void TfrmMain::PollWriteBuf()
{
    opcWrites_->poll();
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
