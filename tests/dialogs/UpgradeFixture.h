#pragma once
// The download dialogs against firmware devices over loopback: the control
// with its service, DTUs logged in by configuration devices that speak the
// download protocols, image files in a scratch folder, the scripted
// prompts, the virtual wait clock (the workers' sleeps pass in it too) and
// the tune recorded instead of sounded.
#include "DialogFixture.h"
#include "support/FirmwareDevice.h"
#include "support/LockstepWorkerClock.h"

#include "dialogs/upgrade/DownloadWindow.h"
#include "dialogs/upgrade/FirmwareImage.h"
#include "dialogs/upgrade/ImageReadAside.h"
#include "dialogs/upgrade/WorkerClock.h"
#include "engine/DTUChannel.h"
#include "engine/RemoteCOM.h"
#include "platform/ui/Tones.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace quoritest {

class RecordedTones : public Tones {
public:
    void play(const QList<ToneNote>& notes) override
    {
        for (const ToneNote& n : notes)
            played << n.hz;
    }
    QList<int> played;
};

// Image files read as on a hung share, for its scope: each read waits
// without end until the test lets the file go, then reads it as usual. So
// that a reader that waits for it cannot hang its test, a read also goes on
// after a generous bound of real time. Leaving the scope lets the files go
// and waits until every read ended.
class HungImageFiles {
public:
    HungImageFiles()
        : state_(std::make_shared<State>()),
          scope_([state = state_](const QString& path, qsizetype maxSize, const std::function<bool()>& givenUp) {
              {
                  std::unique_lock<std::mutex> lock(state->mutex);
                  ++state->started;
                  ++state->reading;
                  state->changed.notify_all();
                  state->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state->released; });
              }
              std::optional<QByteArray> image = FirmwareImage::ReadImageFile(path, maxSize, givenUp);
              std::lock_guard<std::mutex> guard(state->mutex);
              --state->reading;
              state->changed.notify_all();
              return image;
          })
    {
    }
    ~HungImageFiles()
    {
        release();
        std::unique_lock<std::mutex> lock(state_->mutex);
        state_->changed.wait_for(lock, std::chrono::seconds(30), [&] { return state_->reading == 0; });
    }

    // Reads begun, and those still under way.
    int started() const
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        return state_->started;
    }
    int reading() const
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        return state_->reading;
    }
    void release()
    {
        std::lock_guard<std::mutex> guard(state_->mutex);
        state_->released = true;
        state_->changed.notify_all();
    }

private:
    struct State {
        mutable std::mutex mutex;
        std::condition_variable changed;
        int started = 0;
        int reading = 0;
        bool released = false;
    };
    std::shared_ptr<State> state_;
    ScopedImageFileRead scope_;
};

struct UpgradeFixture : DialogFixture {
    QTemporaryDir files;
    RecordedTones tones;
    std::optional<ScopedTones> tonesScope;
    std::optional<LockstepWorkerClock> workerClock;
    std::optional<ScopedWorkerClock> workerClockScope;
    std::vector<std::unique_ptr<FirmwareDevice>> firmware;

    void SetUp() override
    {
        DialogFixture::SetUp();
        tonesScope.emplace(tones);
        workerClock.emplace(clock);
        workerClockScope.emplace(*workerClock);
    }
    void TearDown() override
    {
        // The control first: it joins the workers, which sleep on this clock.
        DialogFixture::TearDown();
        firmware.clear();
        workerClockScope.reset();
        workerClock.reset();
        tonesScope.reset();
    }

    // A DTU of the generation logged in by a device that speaks its
    // download protocol.
    FirmwareDevice& dtu(const QByteArray& id, const QByteArray& version, FirmwareDevice::Generation g)
    {
        ConfigDevice& device = online(id, version);
        firmware.push_back(std::make_unique<FirmwareDevice>(device, g, &clock));
        return *firmware.back();
    }
    ConfigDevice& deviceOf(const QByteArray& id)
    {
        for (const auto& d : devices)
            if (d->id() == id)
                return *d;
        ADD_FAILURE() << "no device " << id.toStdString();
        return *devices.front();
    }

    // Opens the DTU's download dialog (RemoteUpgrade) and lets it settle.
    template <typename Dialog>
    Dialog* openUpgrade(const QByteArray& id)
    {
        control.RemoteUpgrade(id);
        TDTUChannel* c = engine().FindDTU(id);
        auto* dialog = c ? dynamic_cast<Dialog*>(c->Extras().UpgradeForm) : nullptr;
        clock.settle();
        return dialog;
    }

    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(files.filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return f.fileName();
    }
    void chooseFile(const QString& path) { prompts.queueText(path); }

    // The texts of a dialog's memo, found on the dialog itself (two dialogs
    // of one class share their object name).
    static QStringList memo(QWidget* dialog, const char* name)
    {
        auto* m = dialog->findChild<QPlainTextEdit*>(QLatin1String(name));
        return m ? m->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts) : QStringList();
    }
    // Clicks a button of this dialog (two dialogs of one class share their
    // object name, so a path would find the first).
    static void press(QWidget* dialog, const char* name)
    {
        auto* button = dialog->findChild<QPushButton*>(QLatin1String(name));
        ASSERT_NE(button, nullptr) << name;
        button->click();
    }
    static QStringList progressLog(QWidget* dialog) { return memo(dialog, "Memo2"); }
    static QStringList frameLog(QWidget* dialog) { return memo(dialog, "Memo1"); }
    static QString resultOf(DownloadWindow* dialog) { return dialog->ResultText(); }

    QStringList messages() const
    {
        QStringList out;
        for (const ScriptedPrompts::Shown& s : prompts.shown())
            if (s.kind == PromptKind::Message || s.kind == PromptKind::OkCancel)
                out << s.caption + "|" + s.text;
        return out;
    }
};

// An image of `size` bytes, each a function of its offset (never 0xFF, so no
// block of it is blank), with the one-byte generation's address trailer.
inline QByteArray OneByteImage(qsizetype size, quint32 address)
{
    QByteArray image(size, 0);
    for (qsizetype i = 0; i < size; ++i)
        image[i] = char((i * 13 + 7) % 251);
    image[size - 4] = char(address & 0xFF);
    image[size - 3] = char((address >> 8) & 0xFF);
    image[size - 2] = char((address >> 16) & 0x0F);
    return image;
}

// An ARM image of `size` bytes whose bytes 4 to 7 are `param`.
inline QByteArray ArmImage(qsizetype size, const QByteArray& param = QByteArray::fromHex("00000108"))
{
    QByteArray image(size, 0);
    for (qsizetype i = 0; i < size; ++i)
        image[i] = char((i * 29 + 3) % 241);
    image.replace(4, 4, param);
    return image;
}

} // namespace quoritest
