/*
 * Runs the shared firmware download as plain functions over a DownloadRun. DownloadRun checks
 * DownloadSite::Gone before and after each step that may run the message loop, and turns a gone
 * dialog into an empty optional. DownloadFile chains the steps in order: choose and read the
 * image, let the generation accept it, request permission, send the blocks, then optionally
 * switch. Any empty answer ends the run as Cancelled without touching the site again.
 */
#include "dialogs/upgrade/DownloadFlow.h"

#include "dialogs/upgrade/DownloadTexts.h"
#include "dialogs/upgrade/FirmwareImage.h"
#include "platform/ui/Tones.h"

#include <algorithm>

std::optional<std::optional<QString>> DownloadRun::ChooseImageFile()
{
    // Checked first so no file dialog opens for a site that is already gone; unlessGone checks
    // again because the dialog runs the loop.
    if (site_.Gone())
        return std::nullopt;
    return unlessGone(site_.ChooseImageFile());
}

std::optional<std::optional<QByteArray>> DownloadRun::ReadImage(const QString& path, qsizetype maxSize)
{
    if (site_.Gone())
        return std::nullopt;
    return unlessGone(site_.ReadImage(path, maxSize));
}

std::optional<int> DownloadRun::AcceptImage(DownloadGeneration& generation, const QByteArray& image)
{
    if (site_.Gone())
        return std::nullopt;
    return unlessGone(generation.AcceptImage(site_, image));
}

bool DownloadRun::Pause(int ms)
{
    if (site_.Gone())
        return false;
    site_.Pause(ms);
    // Pause may run the loop, so Gone is read again afterwards; true means the run may go on.
    return !site_.Gone();
}

bool DownloadRun::Yield()
{
    if (site_.Gone())
        return false;
    site_.Yield();
    return !site_.Gone();
}

std::optional<int> DownloadRun::Ask(const DownloadGeneration& generation, const QByteArray& request, int timeoutMs)
{
    if (site_.Gone())
        return std::nullopt;
    // An empty reply still goes to EvaluateAck, so the generation's rule decides what "no answer"
    // means.
    const QByteArray reply = site_.Exchange(request, timeoutMs);
    return unlessGone(generation.EvaluateAck(reply));
}

namespace {

using namespace DownloadResult;

// Asks until the DTU allows or refuses, or the operator cancels; no answer
// and unexpected answers ask again. Nothing once the dialog went.
std::optional<int> RequestDownload(DownloadRun& run, DownloadGeneration& generation)
{
    DownloadSite& site = run.Site();
    site.Log(generation.RequestingText());
    // Stays Cancelled when cancel was pressed before the first request and the loop never ran.
    int result = Cancelled;
    while (!site.CancelRequested()) {
        const std::optional<int> answer = run.Ask(generation, generation.RequestFrame(), DownloadTiming::RequestTimeoutMs);
        if (!answer)
            return std::nullopt;
        result = *answer;
        // Only 0 and -1 end the loop; -2 logs the waiting text and asks again, and any other value
        // asks again without a log line.
        if (result == 0 || result == -1) {
            const QString text = result == 0 ? DownloadTexts::Allowed() : DownloadTexts::Refused();
            site.SetResult(text);
            site.Log(text);
            break;
        }
        if (result == -2)
            site.Log(DownloadTexts::WaitingReply());
    }
    // When cancel ends the loop, the last answer is returned, for example -2, and DownloadFile
    // passes it on as the result.
    return result;
}

// Sends every block that is not skipped, each until the DTU accepts it.
int SendImage(DownloadRun& run, DownloadGeneration& generation, const QByteArray& image)
{
    using FirmwareImage::BlockSize;
    DownloadSite& site = run.Site();
    site.Log(DownloadTexts::Downloading());
    site.SetProgress(0);
    const qsizetype size = image.size();
    // Decides, offset by offset, which blocks are skipped without being sent.
    BlankBlockRule blank(image);
    qsizetype offset = 0;
    while (offset < size) {
        if (site.CancelRequested()) {
            site.Log(DownloadTexts::Cancelled());
            return Cancelled;
        }
        const quint32 address = generation.BlockAddress(offset);
        // A skipped block moves on by one block with no pause and no exchange.
        if (blank.Skip(offset)) {
            site.Log(DownloadTexts::Skipped(address));
            offset += BlockSize;
        } else {
            if (!run.Pause(generation.PauseBeforeBlockMs()))
                return Cancelled;
            const QByteArray frame = generation.BlockFrame(offset, FirmwareImage::Block(image, offset));
            const std::optional<int> result = run.Ask(generation, frame, DownloadTiming::AckTimeoutMs);
            if (!result)
                return Cancelled;
            const QString text = DownloadTexts::Block(*result, address);
            site.SetResult(text);
            site.Log(text);
            // Only an accepted block moves the offset. A refused one is sent again after the
            // generation's pause (2000 ms for the one-byte generation), as often as needed, until
            // cancel.
            if (*result == 0)
                offset += BlockSize;
            else if (!run.Pause(generation.PauseAfterFailureMs()))
                return Cancelled;
        }
        // size is above zero here because the loop only runs while offset < size. The last step
        // can pass size, so the value is capped: with 2500 bytes, the third block brings offset to
        // 3072, 3072*100/2500 = 122, and 100 is shown.
        site.SetProgress(int(std::min<qsizetype>(100, offset * 100 / size)));
        if (!run.Yield())
            return Cancelled;
    }
    return Done;
}

// The switch and its log line; nothing once the dialog went.
std::optional<int> Switch(DownloadRun& run, DownloadGeneration& generation)
{
    const std::optional<int> result = run.Ask(generation, generation.SwitchFrame(), DownloadTiming::AckTimeoutMs);
    if (!result)
        return std::nullopt;
    // A result with no text, such as -3, is not logged.
    if (const QString text = DownloadTexts::Switch(*result); !text.isEmpty())
        run.Site().Log(text);
    return result;
}

} // namespace

int DownloadFile(DownloadSite& site, DownloadGeneration& generation)
{
    DownloadRun run(site);
    const std::optional<std::optional<QString>> path = run.ChooseImageFile();
    if (!path)
        return Cancelled;
    // Choosing no file counts as Done, 0, just like a finished download.
    if (!*path)
        return Done;
    generation.FileChosen(site, **path);
    const std::optional<std::optional<QByteArray>> image = run.ReadImage(**path, generation.BufferSize());
    if (!image)
        return Cancelled;
    // Reading may take long, so a cancel pressed during it is honoured before the image is
    // checked.
    if (site.CancelRequested()) {
        site.Log(DownloadTexts::Cancelled());
        return Cancelled;
    }
    if (!*image) {
        site.ShowMessage(DownloadTexts::ReadFailed());
        return ReadFailed;
    }
    const std::optional<int> accepted = run.AcceptImage(generation, **image);
    if (!accepted)
        return Cancelled;
    if (*accepted != 0)
        return *accepted;

    const std::optional<int> permission = RequestDownload(run, generation);
    if (!permission)
        return Cancelled;
    // Any negative permission (-1, or the last answer after a cancel) ends the download with that
    // value.
    if (*permission < 0)
        return *permission;
    if (const int sent = SendImage(run, generation, **image); sent != Done)
        return sent;

    int result = Done;
    // The switch runs only when the site asks for it, and its acknowledgement then becomes the
    // download's result.
    if (site.SwitchAfterDownload()) {
        site.Log(DownloadTexts::SwitchingAfterDownload());
        if (!run.Pause(generation.PauseBeforeSwitchMs()))
            return Cancelled;
        const std::optional<int> switched = Switch(run, generation);
        if (!switched)
            return Cancelled;
        result = *switched;
    }
    // Reached only on the full path; every earlier return skips Ended.
    site.Ended();
    return result;
}

int SwitchProgram(DownloadSite& site, DownloadGeneration& generation)
{
    DownloadRun run(site);
    // Once the dialog went, as a switch that got no reply.
    return Switch(run, generation).value_or(generation.EvaluateAck({}));
}

void PlayDownloadTune()
{
    Tones::current().play({{1047, 100}, {1109, 100}, {1175, 100}});
}
