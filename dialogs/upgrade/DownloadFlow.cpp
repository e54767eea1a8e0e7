#include "dialogs/upgrade/DownloadFlow.h"

#include "dialogs/upgrade/DownloadTexts.h"
#include "dialogs/upgrade/FirmwareImage.h"
#include "platform/ui/Tones.h"

#include <algorithm>

namespace {

using namespace DownloadResult;

// Asks until the DTU allows or refuses, or the operator cancels; no answer
// and unexpected answers ask again.
int RequestDownload(DownloadSite& site, DownloadGeneration& generation)
{
    site.Log(generation.RequestingText());
    int result = Cancelled;
    while (!site.CancelRequested() && !site.Gone()) {
        result = generation.EvaluateAck(site.Exchange(generation.RequestFrame(), DownloadTiming::RequestTimeoutMs));
        if (site.Gone())
            return Cancelled;
        if (result == 0 || result == -1) {
            const QString text = result == 0 ? DownloadTexts::Allowed() : DownloadTexts::Refused();
            site.SetResult(text);
            site.Log(text);
            break;
        }
        if (result == -2)
            site.Log(DownloadTexts::WaitingReply());
    }
    return result;
}

// Sends every block that is not skipped, each until the DTU accepts it.
int SendImage(DownloadSite& site, DownloadGeneration& generation, const QByteArray& image)
{
    using FirmwareImage::BlockSize;
    site.Log(DownloadTexts::Downloading());
    site.SetProgress(0);
    const qsizetype size = image.size();
    BlankBlockRule blank(image);
    qsizetype offset = 0;
    while (offset < size) {
        if (site.Gone())
            return Cancelled;
        if (site.CancelRequested()) {
            site.Log(DownloadTexts::Cancelled());
            return Cancelled;
        }
        const quint32 address = generation.BlockAddress(offset);
        if (blank.Skip(offset)) {
            site.Log(DownloadTexts::Skipped(address));
            offset += BlockSize;
        } else {
            site.Pause(generation.PauseBeforeBlockMs());
            if (site.Gone())
                return Cancelled;
            const QByteArray frame = generation.BlockFrame(offset, FirmwareImage::Block(image, offset));
            const int result = generation.EvaluateAck(site.Exchange(frame, DownloadTiming::AckTimeoutMs));
            if (site.Gone())
                return Cancelled;
            const QString text = DownloadTexts::Block(result, address);
            site.SetResult(text);
            site.Log(text);
            if (result == 0) {
                offset += BlockSize;
            } else {
                site.Pause(generation.PauseAfterFailureMs());
                if (site.Gone())
                    return Cancelled;
            }
        }
        site.SetProgress(int(std::min<qsizetype>(100, offset * 100 / size)));
        site.Yield();
    }
    return Done;
}

} // namespace

int DownloadFile(DownloadSite& site, DownloadGeneration& generation)
{
    const std::optional<QString> path = site.ChooseImageFile();
    if (site.Gone())
        return Cancelled;
    if (!path)
        return Done;
    generation.FileChosen(site, *path);
    const std::optional<QByteArray> image = site.ReadImage(*path, generation.BufferSize());
    if (site.Gone())
        return Cancelled;
    if (site.CancelRequested()) {
        site.Log(DownloadTexts::Cancelled());
        return Cancelled;
    }
    if (!image) {
        site.ShowMessage(DownloadTexts::ReadFailed());
        return ReadFailed;
    }
    if (const int accepted = generation.AcceptImage(site, *image); accepted != 0 || site.Gone())
        return site.Gone() ? Cancelled : accepted;

    const int permission = RequestDownload(site, generation);
    if (permission < 0)
        return permission;
    if (const int sent = SendImage(site, generation, *image); sent != Done)
        return sent;

    int result = Done;
    if (site.SwitchAfterDownload()) {
        site.Log(DownloadTexts::SwitchingAfterDownload());
        site.Pause(generation.PauseBeforeSwitchMs());
        if (site.Gone())
            return Cancelled;
        result = SwitchProgram(site, generation);
        if (site.Gone())
            return Cancelled;
    }
    site.Ended();
    return result;
}

int SwitchProgram(DownloadSite& site, DownloadGeneration& generation)
{
    const int result = generation.EvaluateAck(site.Exchange(generation.SwitchFrame(), DownloadTiming::AckTimeoutMs));
    if (site.Gone())
        return result;
    if (const QString text = DownloadTexts::Switch(result); !text.isEmpty())
        site.Log(text);
    return result;
}

void PlayDownloadTune()
{
    Tones::current().play({{1047, 100}, {1109, 100}, {1175, 100}});
}
