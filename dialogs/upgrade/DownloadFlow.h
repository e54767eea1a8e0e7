#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

// The firmware download both generations run: choose and read the image,
// ask the DTU for permission, send the image in 1024-byte blocks (skipping
// blocks of erased flash, repeating refused ones until cancelled), switch
// to the new program. What differs between the generations is a
// DownloadGeneration; where the download runs (the GUI thread, a worker)
// is a DownloadSite.

// What a download needs of the dialog it runs for. A GUI-thread site may
// run the message loop in Pause, Exchange, Yield and the prompts, so the
// dialog may be closed or destroyed in any of them: every call then still
// works (it does nothing) and Gone() tells the download to stop.
class DownloadSite {
public:
    virtual ~DownloadSite() = default;

    // The dialog was closed for good (or destroyed): stop at once.
    virtual bool Gone() const = 0;
    // "取消下载" was pressed.
    virtual bool CancelRequested() const = 0;
    // "下载后自动切换" is on.
    virtual bool SwitchAfterDownload() const = 0;

    // The open-file dialog; nothing when cancelled.
    virtual std::optional<QString> ChooseImageFile() = 0;
    // The image file as FirmwareImage::ReadImageFile reads it, without ever
    // blocking the site on the file: nothing either once the dialog goes
    // or the download is cancelled, however long the file takes.
    virtual std::optional<QByteArray> ReadImage(const QString& path, qsizetype maxSize) = 0;
    virtual void ShowMessage(const QString& text) = 0;
    virtual bool Confirm(const QString& text) = 0; // OK / Cancel

    virtual void Log(const QString& line) = 0; // the progress log
    virtual void SetResult(const QString& text) = 0;
    virtual void SetProgress(int percent) = 0;

    // Waits; ends early when the dialog goes.
    virtual void Pause(int ms) = 0;
    // Sends a request to the DTU and waits up to `timeoutMs` for its reply
    // (empty when none came); both are logged in the frame log.
    virtual QByteArray Exchange(const QByteArray& request, int timeoutMs) = 0;
    // Lets the message loop run, where the download runs in it.
    virtual void Yield() {}
    // The download is over: the tune, and the dialog shown again.
    virtual void Ended() = 0;
};

// One generation's protocol and rules.
class DownloadGeneration {
public:
    virtual ~DownloadGeneration() = default;

    virtual qsizetype BufferSize() const = 0;
    virtual void FileChosen(DownloadSite& site, const QString& path) {}
    // Checks the image and takes what the requests need from it: 0 to go
    // on, or the result that ends the download (it has told the operator).
    virtual int AcceptImage(DownloadSite& site, const QByteArray& image) = 0;
    virtual QString RequestingText() const = 0;
    virtual QByteArray RequestFrame() = 0;
    virtual quint32 BlockAddress(qsizetype offset) const = 0;
    virtual QByteArray BlockFrame(qsizetype offset, QByteArrayView block) = 0;
    virtual QByteArray SwitchFrame() = 0;
    // The acknowledgement rule: 0, -1, -2 or -3.
    virtual int EvaluateAck(QByteArrayView reply) const = 0;
    virtual int PauseBeforeBlockMs() const { return 0; }
    virtual int PauseAfterFailureMs() const = 0;
    virtual int PauseBeforeSwitchMs() const { return 0; }
};

// One run of a download (or of a switch) for its dialog, from the file
// dialog to the switch: it owns the rule for abandoning it, as a
// configuration dialog's operation does. Every step that may run the
// message loop (the file dialog, reading the file, checking it, a pause, an
// exchange, a yield) goes through it and answers nothing once the dialog
// went (DownloadSite::Gone), so a flow says once "do this, and go on only
// with an answer" and ends without touching anything more.
class DownloadRun {
public:
    explicit DownloadRun(DownloadSite& site) : site_(site) {}

    DownloadSite& Site() { return site_; }
    // The open-file dialog: the path, or an empty optional when the
    // operator cancelled it.
    std::optional<std::optional<QString>> ChooseImageFile();
    // The image, or an empty optional when it could not be read.
    std::optional<std::optional<QByteArray>> ReadImage(const QString& path, qsizetype maxSize);
    // The generation's check of the image: 0 to go on, or the result that
    // ends the download.
    std::optional<int> AcceptImage(DownloadGeneration& generation, const QByteArray& image);
    // False once the dialog went.
    bool Pause(int ms);
    bool Yield();
    // Sends the request and evaluates its acknowledgement by the
    // generation's rule: 0, -1, -2 or -3.
    std::optional<int> Ask(const DownloadGeneration& generation, const QByteArray& request, int timeoutMs);

private:
    template <typename T> std::optional<T> unlessGone(T value) const
    {
        if (site_.Gone())
            return std::nullopt;
        return value;
    }
    DownloadSite& site_;
};

namespace DownloadTiming {
inline constexpr int RequestTimeoutMs = 20000;
inline constexpr int AckTimeoutMs = 32000;
inline constexpr int VersionTimeoutMs = 20000;
} // namespace DownloadTiming

namespace DownloadResult {
inline constexpr int Done = 0;
inline constexpr int Refused = -1;
inline constexpr int ReadFailed = -4;
inline constexpr int IllegalFile = -5;
inline constexpr int Cancelled = -10;
} // namespace DownloadResult

// Runs one download: 0 (also when no file was chosen, or the switch's
// result), -1, -2 or -3 (the last request's result when the request loop
// ended without permission), -4, -5 or -10.
int DownloadFile(DownloadSite& site, DownloadGeneration& generation);

// Switches the DTU to its new program and logs how that went; the result
// of the acknowledgement.
int SwitchProgram(DownloadSite& site, DownloadGeneration& generation);

// The download tune: 1047 Hz, 1109 Hz and 1175 Hz, 100 ms each.
void PlayDownloadTune();
