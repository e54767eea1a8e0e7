/*
 * Sends a chosen file over the main window's port in packets of a set length, one per Timer2 tick,
 * and writes the monitor's received bytes into a file while CheckBox1 is on. A send has a fixed
 * order: btOpenFileClick opens sendFile_ and enables btSendFile, then btSendFileClick checks the
 * fields, stores packetLength_ and starts Timer2. Each Timer2Timer then reads one chunk, writes it
 * through SendFileChunk and main_.WriteRaw, counts and shows it, and restarts the clock. EndSend
 * returns to idle from a short read, a failure or the stop button, and bumps sendId_ so that a
 * tick still running can tell its send has ended.
 */
#include "serialcfg/filetest.h"

#include "dialogs/framework/KeyFilters.h"
#include "dialogs/framework/ParamCodecs.h"
#include "dialogs/framework/ParamRow.h"
#include "platform/codec/Cp936.h"
#include "platform/ui/Prompts.h"
#include "serialcfg/PacketLog.h"
#include "serialcfg/Unit1.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// 100000 s times kMsPerSecond is 100,000,000 ms, well inside int, so the product given to
// setInterval cannot overflow.
constexpr int kMaxIntervalSeconds = 100000;
constexpr int kMsPerSecond = 1000;

// A digits-only field's number; pasted text may be anything else.
std::optional<int> FieldNumber(const QString& text)
{
    // A failed parse and a negative value both give nullopt, so text such as "abc" or "-5" is
    // refused by the caller's message.
    const std::optional<qint32> v = ParseDecimalInt(text);
    if (!v || *v < 0)
        return std::nullopt;
    return *v;
}

} // namespace

// A top-level window with no parent; main_ is a reference, so the main window must outlive it.
TfrmFileTest::TfrmFileTest(TForm1& main) : QWidget(nullptr, Qt::Window), main_(main)
{
    setObjectName(QStringLiteral("TfrmFileTest"));
    setWindowTitle(QStringLiteral("文件收发"));

    edPackLen = new QLineEdit(this);
    edPackLen->setObjectName(QStringLiteral("edPackLen"));
    // Five digits cap a packet at 99999 bytes.
    edPackLen->setMaxLength(5);
    InstallCharFilter(edPackLen, KeySets::Digits);
    edinteval = new QLineEdit(this);
    edinteval->setObjectName(QStringLiteral("edinteval"));
    // Eight digits allow up to 99999999, more than kMaxIntervalSeconds, which is why
    // btSendFileClick checks the bound itself.
    edinteval->setMaxLength(8);
    InstallCharFilter(edinteval, KeySets::Digits);
    btOpenFile = new QPushButton(QStringLiteral("打开文件"), this);
    btOpenFile->setObjectName(QStringLiteral("btOpenFile"));
    btSendFile = new QPushButton(QStringLiteral("开始发送"), this);
    btSendFile->setObjectName(QStringLiteral("btSendFile"));
    // Sending is enabled only once a file is open, and stopping only once a send runs.
    btSendFile->setEnabled(false);
    btStopSend = new QPushButton(QStringLiteral("停止发送"), this);
    btStopSend->setObjectName(QStringLiteral("btStopSend"));
    btStopSend->setEnabled(false);
    Memo2 = new QPlainTextEdit(this);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Memo2->setReadOnly(true);
    TForm1::BoundDisplay(Memo2);
    Edit1 = new QLineEdit(QStringLiteral("recv.dat"), this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    CheckBox1 = new QCheckBox(QStringLiteral("接收数据写入到文件:   "), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    Timer2 = new QTimer(this);
    Timer2->setObjectName(QStringLiteral("Timer2"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("包长度     "), this), 0, 0);
    fields->addWidget(edPackLen, 0, 1);
    fields->addWidget(new QLabel(QStringLiteral("时间间隔(s)     "), this), 1, 0);
    fields->addWidget(edinteval, 1, 1);
    fields->setColumnStretch(2, 1);
    for (QLineEdit* field : {edPackLen, edinteval})
        field->setFixedWidth(field->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 10 + 16);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btOpenFile);
    buttons->addWidget(btSendFile);
    buttons->addWidget(btStopSend);
    buttons->addStretch(1);
    auto* receive = new QHBoxLayout;
    receive->addWidget(CheckBox1);
    receive->addWidget(Edit1, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    layout->addWidget(Memo2, 1);
    layout->addLayout(receive);
    resize(520, 420);

    connect(btOpenFile, &QPushButton::clicked, this, [this] { btOpenFileClick(); });
    connect(btSendFile, &QPushButton::clicked, this, [this] { btSendFileClick(); });
    connect(btStopSend, &QPushButton::clicked, this, [this] { btStopSendClick(); });
    connect(Timer2, &QTimer::timeout, this, [this] { Timer2Timer(); });
    connect(CheckBox1, &QCheckBox::clicked, this, [this] { CheckBox1Click(); });
}

TfrmFileTest::~TfrmFileTest() = default;

void TfrmFileTest::ShowMessage(const QString& text)
{
    Prompts::current().message(QCoreApplication::applicationName(), text, this);
}

void TfrmFileTest::btOpenFileClick()
{
    const std::optional<QString> path =
        Prompts::current().openFileName(QStringLiteral("选择文件"), QString(), QStringLiteral("*.*"), this);
    if (!path)
        return;
    // Only a file that ends: a named pipe would hold the window in its
    // open until a writer came, a device might never end.
    auto file = std::make_unique<QFile>(*path);
    if (!QFileInfo(*path).isFile() || !file->open(QIODevice::ReadOnly)) {
        ShowMessage(QStringLiteral("读取文件失败!"));
        return;
    }
    // sendFile_ is replaced only after a successful open, and "打开文件" is then disabled, so one file
    // is held at a time.
    sendFile_ = std::move(file);
    btSendFile->setEnabled(true);
    btOpenFile->setEnabled(false);
}

void TfrmFileTest::btSendFileClick()
{
    if (edPackLen->text().isEmpty()) {
        ShowMessage(QStringLiteral("请输入包长度"));
        return;
    }
    if (edinteval->text().isEmpty()) {
        ShowMessage(QStringLiteral("请输入时间间隔"));
        return;
    }
    // The interval is checked before the packet length, so with both fields bad only the
    // interval's message is shown.
    const std::optional<int> interval = FieldNumber(edinteval->text());
    if (!interval) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(edinteval->text()));
        return;
    }
    if (*interval > kMaxIntervalSeconds) {
        ShowMessage(QStringLiteral("时间间隔不能超过%1秒").arg(kMaxIntervalSeconds));
        return;
    }
    const std::optional<int> packetLength = FieldNumber(edPackLen->text());
    if (!packetLength) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(edPackLen->text()));
        return;
    }
    packetLength_ = *packetLength;
    // Marks a new send for the sendId_ check in Timer2Timer.
    ++sendId_;
    // For example, an interval of 2 gives 2000 ms between packets.
    Timer2->setInterval(*interval * kMsPerSecond);
    // A clock without an interval never ticks: nothing goes until a stop.
    if (*interval > 0)
        Timer2->start();
    edPackLen->clear();
    edinteval->clear();
    btStopSend->setEnabled(true);
    btSendFile->setEnabled(false);
}

void TfrmFileTest::Timer2Timer()
{
    // Stopped first, so no second tick fires while this one runs, even while a message is shown.
    Timer2->stop();
    QByteArray bytes;
    if (sendFile_) {
        // The buffer takes a full packet and is then cut to what was read. With 512-byte packets
        // and 300 bytes left, a 300-byte chunk goes out.
        bytes.resize(packetLength_);
        const qint64 read = sendFile_->read(bytes.data(), packetLength_);
        // A file that cannot be read is no file sent: the send ends there.
        if (read < 0) {
            EndSend();
            Memo2->appendPlainText(QStringLiteral("读取文件失败!"));
            ShowMessage(QStringLiteral("读取文件失败!"));
            return;
        }
        bytes.resize(read);
    }
    // Taken before the write, so an EndSend or a new send during it is noticed afterwards.
    const quint64 send = sendId_;
    if (!SendFileChunk(bytes)) {
        // The port is closed (a device that went away closes it): the send
        // ends as a failure, unless it was ended, or another one started,
        // while the port's error was shown.
        if (sendId_ == send) {
            EndSend();
            Memo2->appendPlainText(QStringLiteral("文件发送失败，串口未打开!"));
        }
        return;
    }
    // Counted and shown in the main display only after the write succeeded.
    main_.CountSent(bytes.size());
    main_.AppendDataLine(QStringLiteral(" 发送数据："), bytes);
    // Restarted for the next packet; on the last packet EndSend stops it again at once.
    Timer2->start();
    // A short chunk means the file is done. With a 1024-byte file and 512-byte packets, the third
    // tick reads 0 bytes, sends an empty chunk, and 0 < 512 ends the send.
    if (bytes.size() < packetLength_) {
        EndSend();
        Memo2->appendPlainText(QStringLiteral("文件发送完毕!"));
    }
}

bool TfrmFileTest::SendFileChunk(const QByteArray& bytes)
{
    // A chunk that did not go out is not logged as sent.
    if (!main_.WriteRaw(bytes))
        return false;
    // The log shows the chunk's head decoded as CP936, plus the mark for its full size.
    Memo2->appendPlainText(Cp936::toUnicode(PacketLog::Head(bytes)) + PacketLog::CutMark(bytes.size()));
    return true;
}

void TfrmFileTest::btStopSendClick()
{
    EndSend();
}

void TfrmFileTest::EndSend()
{
    // Invalidates any tick still running. "开始发送" stays disabled, because the file is closed and
    // must be opened again.
    ++sendId_;
    Timer2->stop();
    sendFile_.reset();
    btStopSend->setEnabled(false);
    btOpenFile->setEnabled(true);
}

void TfrmFileTest::CheckBox1Click()
{
    // Unchecking closes the file and clears its name, so checking the box again needs a name typed
    // anew.
    if (!CheckBox1->isChecked()) {
        receiveFile_.close();
        Edit1->clear();
        return;
    }
    // With an empty name the box stays checked but no file is open, so ReceiveFileOpen reports
    // false.
    if (Edit1->text().isEmpty()) {
        ShowMessage(QStringLiteral("请指定文件名!"));
        return;
    }
    receiveFile_.close();
    // Any earlier file is closed first; Truncate makes each check start the file empty.
    receiveFile_.setFileName(Edit1->text());
    if (!receiveFile_.open(QIODevice::WriteOnly | QIODevice::Truncate))
        ShowMessage(QStringLiteral("创建文件失败!"));
}

bool TfrmFileTest::ReceiveFileOpen() const
{
    // Both conditions are needed: the box can be checked while the open failed or no name was
    // given.
    return CheckBox1->isChecked() && receiveFile_.isOpen();
}

void TfrmFileTest::AppendReceived(const QByteArray& bytes)
{
    if (!ReceiveFileOpen())
        return;
    receiveFile_.write(bytes);
    // Flushed after each piece, so the file on disk keeps up while data keeps arriving.
    receiveFile_.flush();
}
