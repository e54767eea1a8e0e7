// The main window's operator commands: I/O and extension commands for the
// selected DTUs, the analogue output, the display options, the send tool
// and "GETCRC16".
#include "console/ControlHost.h"
#include "console/DtuListModel.h"
#include "console/DtuListView.h"
#include "console/HexDump.h"
#include "console/Messages.h"
#include "console/SendPayload.h"
#include "console/TfrmMain.h"
#include "console/modbuscrc.h"
#include "console/nodeconfig.h"

#include "platform/codec/Hex.h"
#include "platform/ui/Prompts.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QPlainTextEdit>

namespace {

// EXPIO operation modes.
constexpr int kInputs = 1;
constexpr int kOutputs = 2;

// Extension frames (remote type 32).
constexpr int kExpansion = 32;
const QByteArray kReadAll = QByteArray::fromHex("15");
const QByteArray kLocalQueryOn = QByteArray::fromHex("6001");
const QByteArray kLocalQueryOff = QByteArray::fromHex("6000");
constexpr char kAnalogueOutput = 0x17;
const QString kAnalogueOutputId = QStringLiteral("00000000");

// The send tool's COM1 log line shows at most this many payload bytes.
constexpr qsizetype kLoggedPayloadBytes = 1024;

} // namespace

// Captions of the selected rows in view order, used as DTU IDs by every per-DTU command below.
QStringList TfrmMain::SelectedIds() const
{
    QStringList ids;
    for (int row : listView1_->selectedRows())
        ids.append(listView1_->model().caption(row));
    return ids;
}

// Looks the ID up again by caption. The result is false when the row has gone (rowOf gives -1) or
// does not show the online icon.
bool TfrmMain::IsListedOnline(const QString& id) const
{
    const DtuListModel& list = listView1_->model();
    const int row = list.rowOf(id);
    return row >= 0 && list.stateIcon(row) == DtuListModel::Online;
}

// Sends to every selected DTU without checking its online state and without logging. The handlers
// below pass either data equal to map or data 0 (for example 2,2 and 2,0), and N15 passes 0,0.
void TfrmMain::SetOutputs(int map, int data)
{
    for (const QString& id : SelectedIds())
        Quorilink1().EXPIO(id, kOutputs, map, data);
}

void TfrmMain::N11Click() { SetOutputs(1, 1); }
void TfrmMain::N14Click() { SetOutputs(1, 0); }
void TfrmMain::DO21Click() { SetOutputs(2, 2); }
void TfrmMain::DO22Click() { SetOutputs(2, 0); }
void TfrmMain::DO31Click() { SetOutputs(4, 4); }
void TfrmMain::DO32Click() { SetOutputs(4, 0); }
void TfrmMain::N15Click() { SetOutputs(0, 0); }

// Input mode with map and data both 0.
void TfrmMain::DI1Click()
{
    for (const QString& id : SelectedIds())
        Quorilink1().EXPIO(id, kInputs, 0, 0);
}

// Sends kReadAll as an extension frame to each selected DTU, with no online check and no log line.
void TfrmMain::N19Click()
{
    for (const QString& id : SelectedIds())
        Quorilink1().RemoteSend(id, kReadAll, kExpansion);
}

// With no selection it shows a message and sends nothing. Otherwise each ID is sent, and the log
// line (time + logText + ID) is written only for DTUs listed online while nDataTip_ is checked.
void TfrmMain::SendToSelected(const std::function<void(const QString&)>& send, const QString& logText)
{
    const QStringList ids = SelectedIds();
    if (ids.isEmpty()) {
        ShowMessage(QStringLiteral("请选中接收控制的DTU"), this);
        return;
    }
    for (const QString& id : ids) {
        send(id);
        if (IsListedOnline(id) && nDataTip_->isChecked())
            AddLog(TimeText() + logText + id);
    }
}

void TfrmMain::AD2Click()
{
    SendToSelected([this](const QString& id) { Quorilink1().GetADValue(id, 0); },
                   QStringLiteral(" 发送A/D采集命令到"));
}

void TfrmMain::N16Click()
{
    SendToSelected([this](const QString& id) { Quorilink1().RemoteSend(id, kLocalQueryOn, kExpansion); },
                   QStringLiteral(" 发送打开本地查询命令到"));
}

void TfrmMain::N17Click()
{
    SendToSelected([this](const QString& id) { Quorilink1().RemoteSend(id, kLocalQueryOff, kExpansion); },
                   QStringLiteral(" 发送关闭本地查询命令到"));
}

// The frame goes to kAnalogueOutputId, not to the selected DTUs.
void TfrmMain::AD3Click()
{
    const std::optional<QString> text =
        Prompts::current().input(QStringLiteral("DA输出"), QStringLiteral("请输入DA整数值0-256)"), QString(), this);
    if (!text)
        return; // cancelled: nothing is sent
    const int value = StrToInt(*text);
    QByteArray frame(1, kAnalogueOutput);
    // Only the low byte of the value is kept; for example, 200 goes out as 0xC8.
    frame.append(char(value & 0xFF));
    Quorilink1().RemoteSend(kAnalogueOutputId, frame, kExpansion);
}

void TfrmMain::HEX1Click()
{
    // Clearing the memo keeps text typed in one mode from being read as the other, such as plain
    // text being read as hex pairs.
    sendGroup_->setTitle(hex1_->isChecked() ? QStringLiteral("HEX") : QString());
    memo2_->clear();
}

void TfrmMain::N18Click()
{
    // Does nothing while the node config window does not exist.
    if (!frmNodeconfig_)
        return;
    frmNodeconfig_->show();
    frmNodeconfig_->raise();
    frmNodeconfig_->activateWindow();
}

void TfrmMain::suiButton1Click()
{
    if (listView1_->selectedRows().isEmpty()) {
        ShowMessage(QStringLiteral("请选中接收数据的DTU"), this);
        return;
    }
    // Rows can come and go while the loop runs between sends: walk by
    // index against the current count, and find each DTU's row again by
    // its ID after every send.
    const DtuListModel& list = listView1_->model();
    for (int index = 0; index < list.rowCount(); ++index) {
        // Selected DTUs that are not online are skipped without any message.
        if (!listView1_->isRowSelected(index) || list.stateIcon(index) != DtuListModel::Online)
            continue;
        const QString id = list.caption(index);
        // The payload is rebuilt from the memo for each DTU, because processEvents below lets the
        // memo change between DTUs.
        const QByteArray payload = SendPayload(memo2_->toPlainText(), hex1_->isChecked());
        // An empty payload (empty memo, or fewer than two characters in hex mode) ends the whole
        // loop, so the remaining DTUs are not sent to either.
        if (payload.isEmpty())
            return;
        const QString repeatText = comboBox2_->currentText();
        // Logged once per DTU, before the repeats, with the repeat text as typed; a count of 0 or
        // less is still logged but sends nothing.
        LogSend(id, payload, repeatText);
        const int repeats = StrToInt(repeatText);
        for (int n = 0; n < repeats; ++n) {
            if (ckcom1_->isChecked())
                SendToDtuCom1(id, payload);
            if (ckcom2_->isChecked())
                SendToDtuCom2(id, payload);
            // Events, the timer and the OPC bridge go on during long runs.
            QCoreApplication::processEvents();
        }
    }
}

// The COM1 line shows at most 1024 bytes: a 1500-byte payload shows its first 1024 bytes followed
// by "...[". The COM2 line always shows the whole payload. With nDataTip_ unchecked, only the
// content part is logged.
void TfrmMain::LogSend(const QString& id, const QByteArray& payload, const QString& repeatText)
{
    const bool tip = nDataTip_->isChecked();
    auto hexPart = [this](const QByteArray& bytes) {
        return hex1_->isChecked() ? QStringLiteral(" [HEX:") + HexDump(bytes) + QStringLiteral("]") : QString();
    };
    const QString repeats = repeatText + QStringLiteral("次]");
    if (ckcom1_->isChecked()) {
        const bool cut = payload.size() > kLoggedPayloadBytes;
        const QByteArray shown = payload.left(kLoggedPayloadBytes);
        const QString content =
            hexPart(shown) + PayloadText(shown) + (cut ? QStringLiteral("...[") : QStringLiteral("[")) + repeats;
        AddLog(tip ? TimeText() + QStringLiteral(" 发送数据到") + id + QStringLiteral("的COM1,数据内容:") + content
                   : content);
    }
    if (ckcom2_->isChecked()) {
        const QString content = hexPart(payload) + PayloadText(payload);
        AddLog(tip ? TimeText() + QStringLiteral(" 发送数据到") + id + QStringLiteral("的COM2,数据内容:") + content
                         + QStringLiteral("[") + repeats
                   : content);
    }
}

void TfrmMain::SendToDtuCom1(const QString& id, const QByteArray& payload)
{
    CountSend(id, Quorilink1().SendData(id, payload));
}

void TfrmMain::SendToDtuCom2(const QString& id, const QByteArray& payload)
{
    CountSend(id, Quorilink1().SendData2(id, payload));
}

// Results of -2 and -3 are logged as failures. Any negative result adds 0 to the count, but the
// DataSent image is set whenever the row exists. For example, a count of "10" and a result of 5
// give "15".
void TfrmMain::CountSend(const QString& id, int result)
{
    if (result == -2)
        AddLog(QStringLiteral("发送失败,") + id + QStringLiteral("不在线"));
    else if (result == -3)
        AddLog(QStringLiteral("发送失败,") + id + QStringLiteral("不在DTU列表中"));
    DtuListModel& list = listView1_->model();
    const int row = list.rowOf(id);
    if (row < 0)
        return;
    // The count of bytes the control took, not one per packet.
    const int sent = list.subItem(row, DtuListModel::SentCount).toInt();
    list.setSubItem(row, DtuListModel::SentCount, QString::number(sent + std::max(result, 0)));
    list.setImage(row, DtuListModel::DataSent);
}

void TfrmMain::Button1Click()
{
    // The CRC of the payload, built as in the send tool, is appended to the memo as hex text,
    // crc[0] first and then crc[1]. This happens in text mode too.
    const QByteArray crc = CalcModbusCrc(SendPayload(memo2_->toPlainText(), hex1_->isChecked()));
    memo2_->setPlainText(memo2_->toPlainText() + ByteToHex(uint8_t(crc[0])) + ByteToHex(uint8_t(crc[1])));
}
