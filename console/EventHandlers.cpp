// The main window's handlers of the control's events: log lines, the
// online column, list rows, OPC lines and the calls back into the control.
#include "console/ControlHost.h"
#include "console/DM1.h"
#include "console/DtuIdLength.h"
#include "console/DtuListModel.h"
#include "console/DtuListView.h"
#include "console/HexDump.h"
#include "console/LogMemo.h"
#include "console/MeterPayload.h"
#include "console/OpcBadLines.h"
#include "console/RealText.h"
#include "console/TfrmMain.h"

#include "platform/codec/Cp936.h"

#include <QAction>
#include <QTimer>

namespace {

// Passed as the type argument of SetUserInfo when the summary of each data packet is sent back.
constexpr int kSummaryInfo = 1; // SetUserInfo type of the decoded summary

// EXPIO operation modes.
constexpr int kInputs = 1;
constexpr int kOutputs = 2;
// Quorilink1EXPIO reports bits 0 to 2 of ioData as DO1 to DO3, and bits 0 to 7 as DI1 to DI8.
constexpr int kOutputCount = 3;
constexpr int kInputCount = 8;

// Alarm code 4 triggers a ping with timeout 60; code 16 is only logged; any other code is ignored.
constexpr int kAlarmPing = 4;
constexpr int kAlarmLogged = 16;
constexpr int kPingTimeOut = 60;

// DI alarm levels; any other level logs the channel line alone and queues no OPC line.
constexpr int kDILevelLow = 2;
constexpr int kDILevelHigh = 1;

// An unknown status returns empty text, which makes Quorilink1DTULogin return without logging
// anything.
QString loginStatusText(int status)
{
    switch (status) {
    case 0: return QStringLiteral("登录成功");
    case -1: return QStringLiteral("登录失败,密码错误");
    case -2: return QStringLiteral("登录失败,DTUID非法");
    default: return QString();
    }
}

} // namespace

// Only DatabaseError is caught and reported through ReportHandlerError; any other exception leaves
// the handler. The callers here ignore the result, so the handler's later steps still run after a
// failed step.
bool TfrmMain::TryDatabaseStep(const std::function<void()>& step)
{
    try {
        step();
        return true;
    } catch (const DatabaseError& e) {
        ReportHandlerError(QString::fromUtf8(e.what()));
        return false;
    }
}

void TfrmMain::Quorilink1DTULogin(const QString& id, const QString&, int status)
{
    const QString statusText = loginStatusText(status);
    if (statusText.isEmpty())
        return;
    // The password is never written to the log.
    AddLog(TimeText() + QStringLiteral(" 收到登录包,dtuid=") + id + QStringLiteral(",密码=******,") + statusText);
    // A failed login stops after the log line: no database, OPC or list update.
    if (status != 0)
        return;
    TryDatabaseStep([&] { dm_.setOnline(id, QStringLiteral("1")); });
    opcBadLines_->loggedIn(id);
    QueueOpcLine(id + QStringLiteral(".OnLine=1"));
    QueueOpcLine(id + QStringLiteral(".LoginTime=") + TimeText());
    RefreshDtuRow(id);
    // Asks the DTU for its inputs in the kInputs mode, with an operation map and data of 0.
    Quorilink1().EXPIO(id, kInputs, 0, 0);
}

void TfrmMain::Quorilink1DTUData(const QString& id, int dataLen)
{
    // Empty packets and ids whose byte length differs from DtuIdLength are dropped before anything
    // is read or logged.
    if (dataLen == 0 || ByteLength(id) != DtuIdLength)
        return;
    // left(dataLen) keeps at most dataLen bytes of what ReadData returns.
    const QByteArray payload = Quorilink1().ReadData(id, dataLen + 1, dataLen).left(dataLen);
    RefreshDtuRow(id);

    // The hex part is empty unless the hex option is checked. With nDataTip_ checked, the log line
    // also gets the time and the packet header; otherwise it holds only the hex part and the text.
    const QString hexPart = hex1_->isChecked() ? QStringLiteral(" {HEX:") + HexDump(payload) + QStringLiteral("}")
                                               : QString();
    if (nDataTip_->isChecked())
        AddLog(TimeText() + QStringLiteral(" 收到RTU串口1数据包,dtuid=") + id + QStringLiteral(",数据内容:") + hexPart
               + PayloadText(payload));
    else
        AddLog(hexPart + PayloadText(payload));
    QueueOpcLine(id + QStringLiteral(".OnLine=1"));

    // Each field's present flag decides whether a log line and an OPC line are written. The log
    // uses shortText and the OPC line text, except for the meter total, which uses text for both.
    const MeterRecord meter = DecodeMeterPayload(payload);
    AddLog(QStringLiteral("=======数据解析结果============"));
    if (meter.pressure.present) {
        AddLog(QStringLiteral("压力(Mpa)：") + meter.pressure.shortText);
        QueueOpcLine(id + QStringLiteral(".Pressure=") + meter.pressure.text);
    }
    if (meter.temperature.present) {
        AddLog(QStringLiteral("温度(°C)：") + meter.temperature.shortText);
        QueueOpcLine(id + QStringLiteral(".Temperature=") + meter.temperature.text);
    }
    // Queued on every packet, whatever the decoded fields hold.
    QueueOpcLine(id + QStringLiteral(".UpdateTime=") + TimeText());
    if (meter.meterTotal.present) {
        AddLog(QStringLiteral("水表度数(立方米)：") + meter.meterTotal.text);
        QueueOpcLine(id + QStringLiteral(".WMeterSum=") + meter.meterTotal.text);
    }
    if (meter.flowRate.present) {
        AddLog(QStringLiteral("瞬时流量(立方米/小时)：") + meter.flowRate.shortText);
        QueueOpcLine(id + QStringLiteral(".FlowRate=") + meter.flowRate.text);
    }
    // The summary is encoded as CP936 bytes before it goes back to the control.
    Quorilink1().SetUserInfo(id, kSummaryInfo, Cp936::fromUnicode(meter.summary));

    DtuListModel& list = listView1_->model();
    const int row = list.rowOf(id);
    // A DTU with no list row still gets its log and OPC lines; only the list update is skipped.
    if (row < 0)
        return;
    list.setImage(row, DtuListModel::DataReceived);
    // The count is kept as text in the list; an empty cell reads as 0, so the first packet shows
    // 1, and "41" becomes "42".
    const int received = list.subItem(row, DtuListModel::ReceivedCount).toInt();
    list.setSubItem(row, DtuListModel::ReceivedCount, QString::number(received + 1));
    // An absent field leaves its column empty: it shows this packet's values.
    list.setSubItem(row, DtuListModel::Pressure, meter.pressure.shortText);
    list.setSubItem(row, DtuListModel::Temperature, meter.temperature.shortText);
    list.setSubItem(row, DtuListModel::MeterTotal, meter.meterTotal.text);
    list.setSubItem(row, DtuListModel::FlowRate, meter.flowRate.shortText);
}

void TfrmMain::Quorilink1DTUBeat(const QString& id)
{
    // The first heartbeat starts timer1_; later ones leave its running interval untouched.
    if (!timer1_->isActive())
        timer1_->start();
    AddLog(TimeText() + QStringLiteral(" 收到心跳包,dtuid=") + id);
    RefreshDtuRow(id);
    QueueOpcLine(id + QStringLiteral(".OnLine=1"));
    DtuListModel& list = listView1_->model();
    const int row = list.rowOf(id);
    if (row >= 0)
        list.setImage(row, DtuListModel::Heartbeat);
}

void TfrmMain::Quorilink1DTUDisconnect(const QString& id)
{
    AddLog(TimeText() + QStringLiteral(" TCP连接断开,dtuid=") + id);
    // The row is marked offline before the DisconnectTime line is queued; the OPC bookkeeping
    // comes last and is guarded, because it may throw DatabaseError.
    MarkDtuOffline(id);
    QueueOpcLine(id + QStringLiteral(".DisconnectTime=") + TimeText());
    TryDatabaseStep([&] { opcBadLines_->disconnected(id); });
}

void TfrmMain::Quorilink1DTULogout(const QString& id)
{
    AddLog(TimeText() + QStringLiteral(" 收到注销,dtuid=") + id);
    // Unlike a disconnect, a logout queues no OPC line and leaves opcBadLines_ untouched.
    MarkDtuOffline(id);
}

void TfrmMain::Quorilink1SysError(int, const QString& message, const QString& id)
{
    AddLog(TimeText() + QStringLiteral("  系统错误:dtuid=") + id + QStringLiteral(",错误消息=") + message);
}

void TfrmMain::Quorilink1DTUAlarm(const QString& id, int alarmCode)
{
    if (alarmCode == kAlarmPing)
        Quorilink1().PingDTU(id, kPingTimeOut);
    else if (alarmCode == kAlarmLogged)
        AddLog(TimeText() + QStringLiteral(":") + id + QStringLiteral("告警！"));
}

// Statuses other than 0 and −1 are ignored without a log line.
void TfrmMain::Quorilink1EXPComCtr(const QString& id, int status)
{
    if (status == 0)
        AddLog(QStringLiteral("收到COM口控制应答包,dtuid=") + id + QStringLiteral(",COM口控制成功"));
    else if (status == -1)
        AddLog(QStringLiteral("收到COM口控制应答包,dtuid=") + id + QStringLiteral(",COM口控制失败"));
}

void TfrmMain::Quorilink1EXPComData(const QString& id, int, int dataLen, const QString&)
{
    // Fetches the DTU's pending packet; a shorter one leaves zero bytes.
    const QByteArray bytes = Quorilink1().ReadData(id, dataLen, dataLen).left(std::max(dataLen, 0));
    AddLog(QStringLiteral("收到GPS数据:") + PayloadText(bytes));
}

void TfrmMain::Quorilink1EXPIO(const QString& id, int operMode, int operMap, int ioData)
{
    // Outputs are all reported whatever operMap holds; inputs are reported only where operMap has
    // their bit set. With operMode kInputs, operMap 0b101 and ioData 0b001, this logs DI1 high
    // (=1) and DI3 low (=0), and skips DI2.
    if (operMode == kOutputs) {
        for (int n = 1; n <= kOutputCount; ++n) {
            // Output n is bit n − 1 of ioData: DO1 is bit 0.
            const bool high = ioData & (1 << (n - 1));
            const QString name = QStringLiteral("DO%1").arg(n);
            AddLog(TimeText() + name + (high ? QStringLiteral("值：高") : QStringLiteral("值：低")));
            QueueOpcLine(id + QStringLiteral(".") + name + (high ? QStringLiteral("=1") : QStringLiteral("=0")));
        }
    } else if (operMode == kInputs) {
        for (int n = 1; n <= kInputCount; ++n) {
            if (!(operMap & (1 << (n - 1))))
                continue;
            const bool high = ioData & (1 << (n - 1));
            const QString name = QStringLiteral("DI%1").arg(n);
            AddLog(TimeText() + name + (high ? QStringLiteral("值：高") : QStringLiteral("值：低")));
            QueueOpcLine(id + QStringLiteral(".") + name + (high ? QStringLiteral("=1") : QStringLiteral("=0")));
        }
    }
}

void TfrmMain::Quorilink1ADValue(const QString& id, int channel, int intValue, double voltage, double current)
{
    AddLog(QStringLiteral("收到A/D数据,DTUID=") + id + QStringLiteral(",通道号=") + QString::number(channel)
           + QStringLiteral(",整数值=") + QString::number(intValue) + QStringLiteral(",电压=") + FormatReal(voltage)
           + QStringLiteral("V,电流=") + FormatReal(current) + QStringLiteral("mA"));
    // At most one line is removed per A/D event, and only after this event's line was added.
    if (memo1_->lineCount() > MaxLogLinesAtAnalogue)
        memo1_->deleteFirstLine();
    // The OPC value is the current; the voltage appears only in the log.
    QueueOpcLine(id + QStringLiteral(".AD") + QString::number(channel) + QStringLiteral("=") + FormatReal(current));
    if (channel == 1)
        Quorilink1().EXPIO(id, kOutputs, 0, 0);
}

void TfrmMain::Quorilink1DIAlarm(const QString& id, int channel, int level, const QString&)
{
    QString line = id + QStringLiteral("DI告警：DI通道=") + QString::number(channel);
    if (level == kDILevelLow)
        line += QStringLiteral(",电平变为低");
    else if (level == kDILevelHigh)
        line += QStringLiteral(",电平变为高");
    AddLog(line);
    // The OPC input name is one above the alarm's channel: channel 0 is written as DI1.
    const QString input = id + QStringLiteral(".DI") + QString::number(channel + 1);
    if (level == kDILevelLow)
        QueueOpcLine(input + QStringLiteral("=0"));
    else if (level == kDILevelHigh)
        QueueOpcLine(input + QStringLiteral("=1"));
}

void TfrmMain::Quorilink1PingResult(const QString& id, int result)
{
    // Only a result of −1 closes the DTU's connection; any other result is ignored.
    if (result == -1)
        CloseDtus({id});
}
