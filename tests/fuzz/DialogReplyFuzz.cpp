// The dialogs' handling of what DTUs answer on the configuration channel.
// Five DTUs, each read by its own configuration dialog (one of the five
// classes) and by the download dialog of its generation (the version
// query), send pieces of replies in an order the input gives, the pieces
// of one DTU interleaved with those of the others. Each piece is stored as
// the DTU's reply and taken by one of its two dialogs: as the answer to the
// first request of a read-all or of a version query, or, stored first, as
// a late reply the request finds before it goes. The record walks of both
// protocols and the decoders of every table's rows also run on each piece
// as pure functions.
//
// What must hold whatever the bytes: no crash and no read past a piece (the
// pure walks and the decoders get their bytes in buffers of exactly that
// size); every record lies inside its piece where its place says; the
// masking of a line costs at most two steps per byte and one clear test a
// record, counted from outside; and a password planted in one DTU's stream
// (a read reply carrying a secret parameter's value behind a record of
// another row, maybe followed by a record that runs past its end, cut at
// any two places into up to three pieces, the last maybe never coming,
// with other DTUs' pieces, the same DTU's own pieces or a new login of the
// DTU (it is removed and registered again) in between) shows in no line:
// each of its bytes is "**" in the frame log line of its piece, whichever
// dialog took it, and no log line and no version text shows it.
//
// Input: [plant][secret][value length][cut 1][cut 2][gaps][shape] then
// steps of [step][length][bytes...]. `plant` picks the planted DTU (mod 5)
// and, in bit 7, no plant at all; `secret` picks the secret row of that
// DTU's dialog; the value is 1 to 24 bytes; the cuts fall anywhere in the
// reply; `gaps` gives the steps before the plant and between its pieces
// (two bits each). `shape`: bit 0 an overlong last record, bit 1 the last
// piece never comes, bit 2 the DTU's own steps may come between pieces,
// bit 3 a login between the pieces. A step picks the DTU (mod 5), in bit 3
// its download dialog, in bit 4 a piece stored before the request.
#include "FuzzWorld.h"
#include "PieceChecks.h"

#include "dialogs/BVWBCfg/BVWBCfgTable.h"
#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/ConfigChannel.h"
#include "dialogs/framework/ReplyMask.h"
#include "dialogs/framework/ParamDialog.h"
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

constexpr int kDtus = 5;
constexpr int kMostSteps = 24;
constexpr int kDecodedRecords = 32;
const QByteArray kValueBytes = "Sx7!Qz9#Lm2$Vb4%Np6&Rt8*";

// A dialog's sleeps pass at once; the first one after a request stores the
// piece, as a DTU answering then would.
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

// One DTU: its configuration dialog's class and table, and its generation.
struct Dtu {
    QByteArray id;
    ConfigDialogClass dialogClass;
    int idWidth; // 1: the one-byte protocol (and download dialog), 2: the two-byte one
    QList<ParamRow> rows;
    ParamDialog* dialog = nullptr;
};

struct World {
    TQuorilink control;
    TDataCenter* engine = nullptr;
    TRemoteCOM shared;
    std::shared_ptr<ConfigChannel> channel = ConfigChannel::create();
    ReplyClock clock;
    ScriptedPrompts prompts;
    QList<Dtu> dtus;
    DownloadWindow* oneByteDownload = nullptr;
    DownloadWindow* armDownload = nullptr;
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
    world->shared.RemoteEngine = world->engine;
    world->dtus = {
        {"FUZZ0001", ConfigDialogClass::TfrmRemoteCfg, 1, RemoteCfgRows()},
        {"FUZZ0002", ConfigDialogClass::TfrmRemoteCfgE, 1, RemoteCfgERows()},
        {"FUZZ0003", ConfigDialogClass::Tfrmremotecfg32, 2, RemoteCfg32Rows()},
        {"FUZZ0004", ConfigDialogClass::TfrmBVWBCfg, 2, BVWBCfgRows()},
        {"FUZZ0005", ConfigDialogClass::TfrmRemoteCfgRM, 2, RemoteCfgRMRows()},
    };
    for (Dtu& d : world->dtus) {
        if (world->engine->RegisterDTU(d.id, "123456") != 0)
            Fail("a DTU is not registered");
        ConfigDialog* dialog = DialogClasses::ConfigFactory(d.dialogClass)(world->shared, world->channel).release();
        dialog->SetTarget(d.id);
        d.dialog = dynamic_cast<ParamDialog*>(dialog->Window());
        if (!d.dialog)
            Fail("a configuration dialog is no parameter dialog");
    }
    for (UpgradeDialogClass c : {UpgradeDialogClass::TfrmRemoteUpgrade, UpgradeDialogClass::TfrmUpgradeArm}) {
        UpgradeDialog* dialog = DialogClasses::UpgradeFactory(c)().release();
        auto remote = std::make_unique<TRemoteCOM>();
        remote->RemoteEngine = world->engine;
        remote->RemoteType = 17;
        dialog->SetRemote(std::move(remote));
        dialog->SetConfigChannel(world->channel);
        auto* window = dynamic_cast<DownloadWindow*>(dialog->Window());
        (c == UpgradeDialogClass::TfrmRemoteUpgrade ? world->oneByteDownload : world->armDownload) = window;
    }
}

void Store(const QByteArray& id, const QByteArray& piece)
{
    std::lock_guard<std::recursive_mutex> guard(world->engine->Lock);
    *world->engine->FindDTU(id)->ReplyOfType(16) = piece;
}

QPlainTextEdit* Memo(QWidget* window, const char* name)
{
    auto* memo = window->findChild<QPlainTextEdit*>(QLatin1String(name));
    if (!memo)
        Fail("a dialog has no log");
    return memo;
}

QStringList MemoLines(QWidget* window, const char* name)
{
    return Memo(window, name)->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QList<QWidget*> Windows()
{
    QList<QWidget*> windows;
    for (const Dtu& d : world->dtus)
        windows << d.dialog;
    return windows << world->oneByteDownload << world->armDownload;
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

// Every record where its place says, inside its piece; the masking of the
// piece as a line keeps to its bounds.
void CheckWalk(const ParamProtocol& protocol, QByteArrayView piece)
{
    const ExactBytes exact(piece);
    for (const ParamRecord& r : protocol.records(exact.view())) {
        if (r.valueAt < 0 || r.valueAt + r.value.size() > piece.size())
            Fail("a record lies outside its piece");
        if (piece.sliced(r.valueAt, r.value.size()) != r.value)
            Fail("a record is not where its place says");
    }
    if (const char* fault = LinesKeepTheMask(protocol, exact.view(), {}))
        Fail(fault);
}

// Each row's decoder on the values the walk found, each value in a buffer
// of its own size.
void CheckDecoders(const QList<ParamRow>& rows, const ParamProtocol& protocol, QByteArrayView piece)
{
    const QList<ParamRecord> records = protocol.records(piece);
    for (qsizetype i = 0; i < records.size() && i < kDecodedRecords; ++i) {
        const ExactBytes value(records[i].value);
        for (const ParamRow& row : rows)
            if (row.codec.decode)
                (void)row.codec.decode(value.view());
    }
}

// The frame log line of a piece among `lines`: "上行：" and a token for each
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

// One piece of a DTU's stream.
struct Step {
    int dtu = 0;
    bool download = false;
    bool storedFirst = false;
    QByteArray bytes;
    // Places of the planted password's bytes in this piece.
    QList<qsizetype> planted;
};

// The piece taken by the dialog the step names; the tokens of its line.
QStringList Deliver(const Step& step)
{
    Dtu& d = world->dtus[step.dtu];
    DownloadWindow* download = !step.download ? nullptr : d.idWidth == 1 ? world->oneByteDownload : world->armDownload;
    QWidget* window = download ? static_cast<QWidget*>(download) : d.dialog;
    const qsizetype logged = MemoLines(window, "Memo1").size();
    Store(d.id, {});
    if (step.storedFirst)
        Store(d.id, step.bytes);
    else
        world->clock.pending = [&] { Store(d.id, step.bytes); };
    if (download) {
        download->Remote()->RemoteID = d.id;
        if (auto* arm = qobject_cast<TfrmUpgradeArm*>(download))
            arm->N3Click();
        else
            static_cast<TfrmRemoteUpgrade*>(download)->N3Click();
    } else {
        d.dialog->N2Click(); // the read-all
    }
    world->clock.pending = nullptr;
    Store(d.id, {});
    const QStringList tokens = ReplyTokens(MemoLines(window, "Memo1").mid(logged), step.bytes.size());
    if (tokens.isEmpty())
        Fail("a piece has no frame log line");
    return tokens;
}

// A record of the DTU's protocol; `length` what its head says.
QByteArray RecordOf(const Dtu& d, int id, const QByteArray& value, int length)
{
    QByteArray r;
    r.append(char((length >> 8) & 0xFF)).append(char(length & 0xFF));
    if (d.idWidth == 2)
        r.append(char((id >> 8) & 0xFF));
    r.append(char(id & 0xFF));
    return r + value;
}

// The planted read reply: the head of the DTU's protocol, a record of a
// row that is no secret, one of a secret parameter with `value` and, when
// `overlong`, a record whose length runs past the reply; where the value
// begins.
QByteArray PlantedReply(const Dtu& d, int plainId, int secretId, const QByteArray& value, bool overlong,
                        qsizetype& valueAt)
{
    QByteArray reply = d.idWidth == 1 ? CfgProtoA::BuildFrame(CfgProtoA::ReadReply)
                                      : CfgProtoB::BuildFrame(CfgProtoB::ReadParams);
    reply += RecordOf(d, plainId, "12", 2 + d.idWidth);
    reply += RecordOf(d, secretId, {}, int(value.size()) + d.idWidth);
    valueAt = reply.size();
    reply += value;
    if (overlong)
        reply += RecordOf(d, plainId, "34", 40);
    return reply;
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
    const uint8_t plantPick = in.byte();
    const uint8_t secretPick = in.byte();
    const qsizetype valueLength = 1 + in.byte() % 24;
    const uint8_t cut1 = in.byte();
    const uint8_t cut2 = in.byte();
    const uint8_t gaps = in.byte();
    const uint8_t shape = in.byte();

    for (QWidget* w : Windows()) {
        Memo(w, "Memo1")->clear();
        if (w == world->oneByteDownload || w == world->armDownload)
            Memo(w, "Memo2")->clear();
    }

    QList<Step> steps;
    while (!in.atEnd() && steps.size() < kMostSteps) {
        const uint8_t pick = in.byte();
        Step step;
        step.dtu = pick % kDtus;
        step.download = pick & 0x08;
        step.storedFirst = pick & 0x10;
        step.bytes = in.chunk();
        if (!step.bytes.isEmpty())
            steps << step;
    }

    // The planted reply, cut anywhere, its pieces placed among the steps.
    const bool planting = !(plantPick & 0x80);
    const int plantDtu = plantPick % kDtus;
    const QByteArray value = kValueBytes.left(valueLength);
    const bool restNeverComes = shape & 0x02;
    const bool ownBetween = shape & 0x04;
    const bool loginBetween = shape & 0x08;
    int plantAt = -1;
    QList<int> loginsBefore; // steps before which the plant's DTU logs in again
    if (planting) {
        const Dtu& d = world->dtus[plantDtu];
        QList<int> secrets;
        int plainId = -1;
        for (const ParamRow& row : d.rows) {
            if (row.secret)
                secrets << row.paramId;
            else if (plainId < 0 && !row.caption.isEmpty() && row.paramId != 0)
                plainId = row.paramId;
        }
        if (secrets.isEmpty() || plainId < 0)
            Fail("a dialog has no secret row or no plain one");
        qsizetype valueAt = 0;
        const QByteArray reply =
            PlantedReply(d, plainId, secrets[secretPick % secrets.size()], value, shape & 0x01, valueAt);
        QList<qsizetype> cuts = {0};
        for (const uint8_t c : {cut1, cut2})
            if (c & 0x80)
                cuts << 1 + (c & 0x7F) % (reply.size() - 1);
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        cuts << reply.size();
        QList<Step> pieces;
        for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
            Step piece;
            piece.dtu = plantDtu;
            piece.download = gaps & (0x40 << (i % 2));
            piece.bytes = reply.sliced(cuts[i], cuts[i + 1] - cuts[i]);
            for (qsizetype at = std::max(cuts[i], valueAt); at < std::min(cuts[i + 1], valueAt + valueLength); ++at)
                piece.planted << at - cuts[i];
            pieces << piece;
        }
        if (restNeverComes && pieces.size() > 1)
            pieces.removeLast();
        // The plant's DTU sends its other steps before the plant, or, when
        // the input says so, between its pieces too.
        QList<Step> before;
        QList<Step> others;
        for (const Step& s : steps)
            (s.dtu == plantDtu && !ownBetween ? before : others) << s;
        const int lead = std::min<int>(gaps & 0x03, int(others.size()));
        QList<Step> ordered = before + others.mid(0, lead);
        plantAt = int(ordered.size());
        qsizetype next = lead;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            if (i > 0 && loginBetween)
                loginsBefore << int(ordered.size());
            ordered << pieces[i];
            const int gap = (gaps >> (2 + 2 * (i % 2))) & 0x03;
            for (int g = 0; g < gap && next < others.size(); ++g)
                ordered << others[next++];
        }
        ordered += others.mid(next);
        steps = ordered;
    }

    // Whatever came before the plant: each line is masked on its own, so
    // the plant is looked at wherever it begins.
    const bool plantChecked = plantAt >= 0;
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const Dtu& d = world->dtus[step.dtu];
        CheckWalk(world->oneByte, step.bytes);
        CheckWalk(world->twoByte, step.bytes);
        CheckDecoders(d.rows, d.idWidth == 1 ? static_cast<const ParamProtocol&>(world->oneByte) : world->twoByte,
                      step.bytes);
        if (loginsBefore.contains(i)) {
            // The DTU goes and logs in again as a new registration.
            std::lock_guard<std::recursive_mutex> guard(world->engine->Lock);
            world->engine->RemoveDTU(d.id);
            if (world->engine->RegisterDTU(d.id, "123456") != 0)
                Fail("a DTU is not registered again");
        }
        const QStringList tokens = Deliver(step);
        for (const qsizetype at : step.planted)
            if (tokens[at] != QLatin1String("**"))
                Fail("a password byte is in the frame log");
    }

    if (!plantChecked || valueLength < 4)
        return 0;
    const QString valueText = QString::fromLatin1(value);
    for (const Step& s : steps)
        if (s.planted.isEmpty() && s.bytes.contains(value))
            return 0; // the value came in the clear from elsewhere
    for (QWidget* w : Windows()) {
        QStringList lines = MemoLines(w, "Memo1");
        if (w == world->oneByteDownload || w == world->armDownload)
            lines += MemoLines(w, "Memo2");
        for (const QString& line : lines)
            if (line.contains(valueText))
                Fail("a password is shown");
    }
    return 0;
}
