// The main window's start-up, service control, port prompt, exit and timer.
#include "console/ControlHost.h"
#include "console/DM1.h"
#include "console/DtuListModel.h"
#include "console/DtuListView.h"
#include "console/LogMemo.h"
#include "console/Messages.h"
#include "console/OpcBadLines.h"
#include "console/OpcWriteBuffer.h"
#include "console/SerialRelay.h"
#include "console/ServicePortProbe.h"
#include "console/TfrmMain.h"

#include "platform/ui/Prompts.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kConnectionFile = QStringLiteral("zuze.ini");
const QString kCom1NoDevice = QStringLiteral(" 串口COM1未打开:未指定设备(QUORI_COM1)");
const QString kDatabaseOpenFailed = QStringLiteral("数据库打开失败，请检查数据库设置");

constexpr int kLowestPort = 1025;
constexpr int kHighestPort = 65535;

// A decimal integer from 1025 to 65535, blanks around it allowed.
std::optional<int> servicePortFrom(const QString& text)
{
    static const QRegularExpression decimal(QStringLiteral("^[+-]?[0-9]+$"));
    const QString trimmed = text.trimmed();
    if (!decimal.match(trimmed).hasMatch())
        return std::nullopt;
    bool ok = false;
    const qlonglong value = trimmed.toLongLong(&ok);
    if (!ok || value < kLowestPort || value > kHighestPort)
        return std::nullopt;
    return int(value);
}

} // namespace

void TfrmMain::ReadConnectionFile()
{
    // The whole text of zuze.ini in the current folder; a missing or
    // unreadable file reads as empty and keeps the connection string.
    QFile file(QDir::current().filePath(kConnectionFile));
    QString text;
    if (file.open(QIODevice::ReadOnly))
        text = QString::fromLocal8Bit(file.readAll());
    if (text.isEmpty())
        return;
    dm_.close();
    dm_.setConnectionString(text);
}

void TfrmMain::FormCreate()
{
    servicePort_ = InitialServicePort;
    Quorilink1().Init();
    Quorilink1().SetDataFormat(0);
    Quorilink1().DeleteAllDTU();

    ReadConnectionFile();
    if (!dm_.open()) {
        AddLog(kDatabaseOpenFailed);
        return;
    }
    // The first rows in query order; a row the control refuses still uses
    // one of the places.
    for (const TDataModule1::RtuRow& row : dm_.rtuRows(MaxDtuCount))
        Quorilink1().AddDTU(row.id, row.password);
    RebuildDtuList();
    btStartServiceClick();
}

void TfrmMain::btStartServiceClick()
{
    // A port that cannot open leaves the relay silent; one that names no
    // device is said, since the operator has to name it to have it relayed.
    if (!xModem1_->isOpen() && !xModem1_->open() && !SerialRelay::hasDevice())
        AddLog(TimeText() + kCom1NoDevice);
    ReadConnectionFile();
    if (!dm_.open())
        AddLog(kDatabaseOpenFailed);
    int result = -1;
    try {
        result = Quorilink1().StartService(servicePort_);
    } catch (const ControlCallError&) {
        result = -1;
    }
    if (result != 0) {
        // Most often another console (or program) holds the port: its DTUs
        // and rows are its own, none of them is touched here.
        const QString why = ServicePortProblem(servicePort_);
        AddLog(TimeText() + QStringLiteral(" 服务启动失败") + (why.isEmpty() ? QString() : QStringLiteral(",") + why));
        return;
    }
    // The rows are this console's from here: what an earlier run left
    // marked online (it ended without its DTUs' disconnects) is not, since
    // no DTU is online before this run has seen it log in.
    serviceHasRun_ = true;
    if (dm_.isOpen())
        TryDatabaseStep([&] { dm_.clearOnline(); });
    timer1_->start();
    SetServiceRunning(true);
    AddLog(TimeText() + QStringLiteral(" 服务启动成功,服务端口号=") + QString::number(servicePort_));
}

void TfrmMain::btStopServiceClick()
{
    CloseDtus(RegisteredDtuIds(), [this] { Quorilink1().CloseAllDTU(0); });
    Quorilink1().StopService();
    timer1_->stop();
    SetServiceRunning(false);
    AddLog(TimeText() + QStringLiteral(" 服务停止"));
}

void TfrmMain::ShutDown()
{
    // Each step runs whatever the one before it met: the program ends.
    const auto step = [this](const std::function<void()>& action) {
        try {
            action();
        } catch (const std::exception& e) {
            AddLog(TimeText() + QStringLiteral(" ") + QString::fromUtf8(e.what()));
        }
    };
    step([this] { SaveOpcWrites(); });
    if (btStopService_->isEnabled())
        step([this] { btStopServiceClick(); });
    // Whatever a failed step left marked, once the rows were this console's.
    step([this] {
        if (!serviceHasRun_ || !dm_.isOpen())
            return;
        try {
            dm_.clearOnline();
        } catch (const DatabaseError&) {
            const QStringList ids = dm_.markedOnline();
            if (!ids.isEmpty())
                AddLog(TimeText() + QStringLiteral(" 以下DTU在rtuinfo中未能标记为离线: ") + ids.join(QLatin1Char(',')));
            throw;
        }
    });
    xModem1_->close();
    hooks_.terminate();
}

void TfrmMain::SaveOpcWrites()
{
    // From here the database is waited for, a few seconds at most: the
    // commands taken are stored, or logged as not run.
    dm_.waitForLocksUntil(dm_.clockMs() + EndLockWaitMs);
    opcWrites_->finish();
}

void TfrmMain::SetServiceRunning(bool running)
{
    btStartService_->setEnabled(!running);
    menuStartService_->setEnabled(!running);
    btStopService_->setEnabled(running);
    menuStopService_->setEnabled(running);
}

void TfrmMain::N3Click()
{
    const std::optional<QString> text = Prompts::current().input(
        QStringLiteral("服务端口号设置"), QStringLiteral("请输入服务端口号(1025-65535):"), QString::number(servicePort_),
        this);
    if (!text)
        return;
    const std::optional<int> port = servicePortFrom(*text);
    if (!port) {
        ShowMessage(QStringLiteral("输入非法,请输入1025-65535之间的整数"), this);
        return;
    }
    servicePort_ = *port;
}

void TfrmMain::N10Click()
{
    ShowMessage(Quorilink1().GetVersion(), this);
}

void TfrmMain::MenuExitClick()
{
    if (btStopService_->isEnabled()) {
        ShowMessage(QStringLiteral("请先停止服务，才能退出"), this);
        return;
    }
    SaveOpcWrites();
    hooks_.terminate();
}

void TfrmMain::Timer1Timer()
{
    memo1_->trimTo(MaxLogLines);
    // "BAD" lines a locked database held up go out with this tick's lines.
    TryDatabaseStep([this] { opcBadLines_->retry(); });
    FlushOpcOutbox();
    DtuListModel& list = listView1_->model();
    for (int row = 0; row < list.rowCount(); ++row)
        if (list.stateIcon(row) == DtuListModel::Online)
            list.setImage(row, DtuListModel::Idle);
    PollWriteBuf();
    dm_.retryPending(); // DTU states a locked database could not take
}
