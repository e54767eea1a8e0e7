// The dialogs' handling of what a DTU answers on the configuration channel.
// Each input is one reply: the record walks of both protocols and the
// decoders of every table's rows run on it as pure functions, then one of
// the five configuration dialogs reads it through its whole read-all (the
// wait, the frame log line, the check, its own record walk), or one of the
// two download dialogs takes it as the answer to its version query.
//
// What must hold whatever the bytes: no crash and no read past the reply
// (the pure walks and the decoders get their bytes in buffers of exactly
// that size); every record lies inside its reply where its place says; and
// a password planted in the reply (a whole read reply carrying a secret
// parameter's value, with whatever bytes the input gives before and after
// it) is in no log text: each of its bytes shows as "**" in the frame log
// line of the reply, and no log line and no version text shows it.
//
// Input: [choice][secret][value length][prefix length][bytes...]. `choice`
// picks the dialog (its value mod 7) and, in bit 7, a reply without a
// password; bit 6 stores the reply before the request (taken as a late
// reply). `secret` picks the dialog's secret row; the planted value is as
// long as `value length` says (1 to 24 bytes); the bytes are cut in two at
// `prefix length`, the part before and the part after the planted reply.
// The reply also comes in two pieces, cut where `secret` and `prefix length`
// together say, as a line or a wait cuts it: the pieces hide at least what
// the whole reply hides.
#include "FuzzWorld.h"
#include "PieceChecks.h"

#include "dialogs/BVWBCfg/BVWBCfgTable.h"
#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/ParamDialog.h"
#include "dialogs/framework/RequestGate.h"
#include "dialogs/framework/WaitClock.h"
#include "dialogs/remotecfg/RemoteCfgTable.h"
#include "dialogs/remotecfg32/RemoteCfg32Table.h"
#include "dialogs/remotecfgE/RemoteCfgETable.h"
#include "dialogs/remotecfgRM/RemoteCfgRMTable.h"
#include "dialogs/remoteupgrade/TfrmRemoteUpgrade.h"
#include "dialogs/upgradearm/TfrmUpgradeArm.h"
#include "engine/DTUChannel.h"
#include "engine/DataCenter.h"
#include "engine/Quorilink.h"
#include "engine/RemoteCOM.h"
#include "engine/RemoteDialogs.h"
#include "platform/ui/ScriptedPrompts.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>

using namespace quorifuzz;

namespace {

constexpr qsizetype kLargestReply = 2048;
constexpr int kDecodedRecords = 32;
const QByteArray kDtu = "FUZZ0001";
const QByteArray kValueBytes = "Sx7!Qz9#Lm2$Vb4%Np6&Rt8*";

// A dialog's sleeps pass at once; the first one after a request stores the
// reply, as a DTU answering then would.
class ReplyClock : public WaitClock {
public:
    void sleepThenPump(int ms) override
    {
        now += ms;
        if (pending) {
            pending();
            pending = nullptr;
        }
    }
    qint64 nowMs() const override { return now; }
    std::function<void()> pending;
    qint64 now = 0;
};

struct Family {
    ConfigDialogClass dialogClass;
    int idWidth; // 1: the one-byte protocol, 2: the two-byte one
    QList<ParamRow> rows;
};

struct World {
    TQuorilink control;
    TDataCenter* engine = nullptr;
    TRemoteCOM shared;
    std::shared_ptr<RequestGate> gate = RequestGate::create();
    ReplyClock clock;
    ScriptedPrompts prompts;
    QList<Family> families;
    QList<ParamDialog*> dialogs; // in the order of `families`
    QList<DownloadWindow*> downloads; // one-byte, ARM
    CfgProtoAProtocol oneByte;
    CfgProtoBProtocol twoByte;
};

World* world = nullptr;

void SetUpWorld()
{
    world = new World;
    Prompts::setCurrent(&world->prompts);
    WaitClock::setCurrent(&world->clock);
    if (world->control.Init() != 0)
        Fail("the control does not start");
    world->engine = world->control.engine();
    if (world->engine->RegisterDTU(kDtu, "123456") != 0)
        Fail("the DTU is not registered");
    world->shared.RemoteEngine = world->engine;
    world->shared.RemoteID = kDtu;
    world->families = {
        {ConfigDialogClass::TfrmRemoteCfg, 1, RemoteCfgRows()},
        {ConfigDialogClass::Tfrmremotecfg32, 2, RemoteCfg32Rows()},
        {ConfigDialogClass::TfrmBVWBCfg, 2, BVWBCfgRows()},
        {ConfigDialogClass::TfrmRemoteCfgE, 1, RemoteCfgERows()},
        {ConfigDialogClass::TfrmRemoteCfgRM, 2, RemoteCfgRMRows()},
    };
    for (const Family& f : world->families) {
        ConfigDialog* dialog = DialogClasses::ConfigFactory(f.dialogClass)(world->shared, world->gate).release();
        dialog->SetTarget(kDtu);
        world->dialogs << dynamic_cast<ParamDialog*>(dialog->Window());
        if (!world->dialogs.last())
            Fail("a configuration dialog is no parameter dialog");
    }
    for (UpgradeDialogClass c : {UpgradeDialogClass::TfrmRemoteUpgrade, UpgradeDialogClass::TfrmUpgradeArm}) {
        UpgradeDialog* dialog = DialogClasses::UpgradeFactory(c)().release();
        auto remote = std::make_unique<TRemoteCOM>();
        remote->RemoteEngine = world->engine;
        remote->RemoteID = kDtu;
        remote->RemoteType = 17;
        dialog->SetRemote(std::move(remote));
        dialog->SetConfigGate(world->gate);
        world->downloads << dynamic_cast<DownloadWindow*>(dialog->Window());
    }
}

void Store(const QByteArray& reply)
{
    std::lock_guard<std::recursive_mutex> guard(world->engine->Lock);
    *world->engine->FindDTU(kDtu)->ReplyOfType(16) = reply;
}

QStringList MemoLines(QWidget* window, const char* name)
{
    auto* memo = window->findChild<QPlainTextEdit*>(QLatin1String(name));
    if (!memo)
        Fail("a dialog has no log");
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    memo->clear();
    return lines;
}

// A copy in a buffer of exactly its size: a read past it is a fault the
// sanitizer sees.
class ExactBytes {
public:
    explicit ExactBytes(QByteArrayView bytes) : data_(new char[size_t(std::max<qsizetype>(bytes.size(), 1))]), size_(bytes.size())
    {
        std::copy(bytes.begin(), bytes.end(), data_.get());
    }
    QByteArrayView view() const { return {data_.get(), size_}; }

private:
    std::unique_ptr<char[]> data_;
    qsizetype size_;
};

// Every record where its place says, inside the reply; every hidden span
// inside it too.
void CheckWalk(const ParamProtocol& protocol, QByteArrayView reply)
{
    const ExactBytes exact(reply);
    for (const ParamRecord& r : protocol.records(exact.view())) {
        if (r.valueAt < 0 || r.valueAt + r.value.size() > reply.size())
            Fail("a record lies outside its reply");
        if (reply.sliced(r.valueAt, r.value.size()) != r.value)
            Fail("a record is not where its place says");
    }
    for (const HiddenBytes& h : protocol.secretBytesOfReply(exact.view(), [](int) { return true; }))
        if (h.at < 0 || h.size < 0 || h.at + h.size > reply.size())
            Fail("a hidden span lies outside its reply");
}

// Each row's decoder on the values the walk found, each value in a buffer
// of its own size.
void CheckDecoders(const Family& family, const ParamProtocol& protocol, QByteArrayView reply)
{
    const QList<ParamRecord> records = protocol.records(reply);
    for (qsizetype i = 0; i < records.size() && i < kDecodedRecords; ++i) {
        const ExactBytes value(records[i].value);
        for (const ParamRow& row : family.rows)
            if (row.codec.decode)
                (void)row.codec.decode(value.view());
    }
}

// The reply's frame log line among `lines`: "上行：" and a token for each
// byte (two hex digits or "**"), maybe marked as late. Empty when none.
QStringList ReplyTokens(const QStringList& lines, qsizetype size)
{
    const QString head = QStringLiteral("上行：");
    const QString late = QStringLiteral("(迟到的应答，已丢弃)");
    for (QString line : lines) {
        if (!line.startsWith(head))
            continue;
        if (line.endsWith(late))
            line.chop(late.size());
        const QStringList tokens = line.mid(head.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (tokens.size() == size)
            return tokens;
    }
    return {};
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication* app = new QApplication(*argc, *argv);
    (void)app;
    SetUpWorld();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ScriptReader in(data, size);
    const uint8_t choice = in.byte();
    const uint8_t secretPick = in.byte();
    const qsizetype valueLength = 1 + in.byte() % 24;
    const uint8_t prefixPick = in.byte();
    const QByteArray bytes = in.rest().left(kLargestReply);
    const qsizetype prefixLength = prefixPick % (bytes.size() + 1);
    const bool planted = !(choice & 0x80);
    const bool storedFirst = choice & 0x40;
    const int which = (choice & 0x3F) % 7;

    // The dialog, its protocol, and the secret parameter planted.
    const bool download = which >= 5;
    const Family* family = download ? nullptr : &world->families[which];
    const int idWidth = download ? which - 4 : family->idWidth;
    int secretId = 0x31;
    if (family) {
        QList<int> secrets;
        for (const ParamRow& row : family->rows)
            if (row.secret)
                secrets << row.paramId;
        if (secrets.isEmpty())
            Fail("a dialog has no secret row");
        secretId = secrets[secretPick % secrets.size()];
    }
    const QByteArray value = kValueBytes.left(valueLength);
    QByteArray plant;
    qsizetype valueAt = -1;
    if (planted) {
        if (idWidth == 1) {
            plant = CfgProtoA::BuildFrame(CfgProtoA::ReadReply);
            plant.append(char(0)).append(char(valueLength + 1)).append(char(secretId & 0xFF));
        } else {
            plant = CfgProtoB::BuildFrame(CfgProtoB::ReadParams);
            plant.append(char(0)).append(char(valueLength + 2));
            plant.append(char((secretId >> 8) & 0xFF)).append(char(secretId & 0xFF));
        }
        valueAt = prefixLength + plant.size();
        plant += value;
    }
    const QByteArray reply = bytes.left(prefixLength) + plant + bytes.mid(prefixLength);

    CheckWalk(world->oneByte, reply);
    CheckWalk(world->twoByte, reply);
    const qsizetype cut = (qsizetype(secretPick) * 256 + prefixPick) % (reply.size() + 1);
    for (const ParamProtocol* protocol : {static_cast<const ParamProtocol*>(&world->oneByte), static_cast<const ParamProtocol*>(&world->twoByte)})
        if (const char* fault = PiecesHideWhatTheWholeHides(*protocol, reply, cut))
            Fail(fault);
    for (const Family& f : world->families)
        CheckDecoders(f, f.idWidth == 1 ? static_cast<const ParamProtocol&>(world->oneByte) : world->twoByte, reply);

    // The reply through a dialog: stored first (a late reply the next
    // request finds), or when the request has gone.
    Store({});
    if (reply.isEmpty())
        return 0;
    if (storedFirst)
        Store(reply);
    else
        world->clock.pending = [&reply] { Store(reply); };
    QWidget* window = nullptr;
    if (download) {
        DownloadWindow* dialog = world->downloads[which - 5];
        window = dialog;
        if (auto* arm = qobject_cast<TfrmUpgradeArm*>(dialog))
            arm->N3Click();
        else
            static_cast<TfrmRemoteUpgrade*>(dialog)->N3Click();
    } else {
        ParamDialog* dialog = world->dialogs[which];
        window = dialog;
        dialog->N2Click(); // the read-all
    }
    world->clock.pending = nullptr;
    Store({});

    const QStringList frames = MemoLines(window, "Memo1");
    const QStringList shown = download ? MemoLines(window, "Memo2") : QStringList();
    const QStringList tokens = ReplyTokens(frames, reply.size());
    if (tokens.isEmpty())
        Fail("the reply has no frame log line");
    if (!planted)
        return 0;
    for (qsizetype i = valueAt; i < valueAt + valueLength; ++i)
        if (tokens[i] != QLatin1String("**"))
            Fail("a password byte is in the frame log");
    const QString valueText = QString::fromLatin1(value);
    if (!bytes.contains(value) && valueLength >= 4)
        for (const QString& line : frames + shown)
            if (line.contains(valueText))
                Fail("a password is shown");
    return 0;
}
