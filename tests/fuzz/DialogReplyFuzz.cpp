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
// masking of each DTU's replies costs at most two steps per byte, however
// the pieces come; and a password planted in one DTU's stream (a whole read
// reply carrying a secret parameter's value, begun where that DTU owes no
// earlier reply anything, then cut inside its secret record into up to
// three pieces with other DTUs' pieces in between) shows in no line: each
// of its bytes is "**" in the frame log line of its piece, whichever dialog
// took it, and no log line and no version text shows it.
//
// Input: [plant][secret][value length][cut 1][cut 2][gaps] then steps of
// [step][length][bytes...]. `plant` picks the planted DTU (mod 5) and, in
// bit 7, no plant at all; `secret` picks the secret row of that DTU's
// dialog; the value is 1 to 24 bytes; the cuts fall inside the secret
// record; `gaps` gives the steps before the plant and between its pieces
// (two bits each). A step picks the DTU (mod 5), in bit 3 its download
// dialog, in bit 4 a piece stored before the request.
#include "FuzzWorld.h"

#include "dialogs/BVWBCfg/BVWBCfgTable.h"
#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/framework/CfgProtoB.h"
#include "dialogs/framework/ConfigChannel.h"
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

// Every record where its place says, inside its piece; every hidden span
// inside it too.
void CheckWalk(const ParamProtocol& protocol, QByteArrayView piece)
{
    const ExactBytes exact(piece);
    for (const ParamRecord& r : protocol.records(exact.view())) {
        if (r.valueAt < 0 || r.valueAt + r.value.size() > piece.size())
            Fail("a record lies outside its piece");
        if (piece.sliced(r.valueAt, r.value.size()) != r.value)
            Fail("a record is not where its place says");
    }
    for (const HiddenBytes& h : protocol.secretBytesOfReply(exact.view(), [](int) { return true; }))
        if (h.at < 0 || h.size < 0 || h.at + h.size > piece.size())
            Fail("a hidden span lies outside its piece");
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

// The planted read reply: the head of the DTU's protocol and one record of
// a secret parameter with `value`; where the record begins.
QByteArray PlantedReply(const Dtu& d, int secretId, const QByteArray& value, qsizetype& recordAt)
{
    QByteArray reply = d.idWidth == 1 ? CfgProtoA::BuildFrame(CfgProtoA::ReadReply)
                                      : CfgProtoB::BuildFrame(CfgProtoB::ReadParams);
    recordAt = reply.size();
    reply.append(char(0)).append(char(value.size() + d.idWidth));
    if (d.idWidth == 2)
        reply.append(char((secretId >> 8) & 0xFF));
    reply.append(char(secretId & 0xFF));
    return reply + value;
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

    // Every DTU's stream begins afresh, so that an input means the same
    // whatever ran before it.
    for (const Dtu& d : world->dtus)
        world->channel->source(d.id) = IncomingSecrets();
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

    // The planted reply, cut inside its secret record, its pieces placed
    // among the steps; the other steps of its DTU before the plant only.
    const bool planting = !(plantPick & 0x80);
    const int plantDtu = plantPick % kDtus;
    const QByteArray value = kValueBytes.left(valueLength);
    int plantAt = -1;
    if (planting) {
        const Dtu& d = world->dtus[plantDtu];
        QList<int> secrets;
        for (const ParamRow& row : d.rows)
            if (row.secret)
                secrets << row.paramId;
        if (secrets.isEmpty())
            Fail("a dialog has no secret row");
        qsizetype recordAt = 0;
        const QByteArray reply = PlantedReply(d, secrets[secretPick % secrets.size()], value, recordAt);
        const qsizetype valueAt = reply.size() - valueLength;
        // Cuts strictly inside the record: its head and its value.
        const qsizetype inside = reply.size() - recordAt - 1;
        QList<qsizetype> cuts = {0};
        for (const uint8_t c : {cut1, cut2})
            if (inside > 0 && c & 0x80)
                cuts << recordAt + 1 + (c & 0x7F) % inside;
        std::sort(cuts.begin(), cuts.end());
        cuts.erase(std::unique(cuts.begin(), cuts.end()), cuts.end());
        cuts << reply.size();
        QList<Step> pieces;
        for (qsizetype i = 0; i + 1 < cuts.size(); ++i) {
            Step piece;
            piece.dtu = plantDtu;
            piece.download = gaps & (0x40 << (i % 2));
            piece.bytes = reply.sliced(cuts[i], cuts[i + 1] - cuts[i]);
            for (qsizetype at = std::max(cuts[i], valueAt); at < cuts[i + 1]; ++at)
                piece.planted << at - cuts[i];
            pieces << piece;
        }
        // The plant's DTU sends nothing else once its reply began.
        QList<Step> before;
        QList<Step> others;
        for (const Step& s : steps)
            (s.dtu == plantDtu ? before : others) << s;
        const int lead = std::min<int>(gaps & 0x03, int(others.size()));
        QList<Step> ordered = before + others.mid(0, lead);
        plantAt = int(ordered.size());
        qsizetype next = lead;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            ordered << pieces[i];
            const int gap = (gaps >> (2 + 2 * (i % 2))) & 0x03;
            for (int g = 0; g < gap && next < others.size(); ++g)
                ordered << others[next++];
        }
        ordered += others.mid(next);
        steps = ordered;
    }

    qint64 bytes = 0;
    bool plantChecked = false;
    for (int i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const Dtu& d = world->dtus[step.dtu];
        CheckWalk(world->oneByte, step.bytes);
        CheckWalk(world->twoByte, step.bytes);
        CheckDecoders(d.rows, d.idWidth == 1 ? static_cast<const ParamProtocol&>(world->oneByte) : world->twoByte,
                      step.bytes);
        // The plant is begun where its DTU owes nothing, or not looked at.
        if (i == plantAt)
            plantChecked = !world->channel->source(d.id).owing();
        const QStringList tokens = Deliver(step);
        bytes += step.bytes.size();
        if (plantChecked)
            for (const qsizetype at : step.planted)
                if (tokens[at] != QLatin1String("**"))
                    Fail("a password byte is in the frame log");
    }

    qint64 steps_ = 0;
    for (const Dtu& d : world->dtus)
        steps_ += world->channel->source(d.id).steps();
    if (steps_ > SourceWalkSteps * bytes)
        Fail("the masking took more than two steps a byte");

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
