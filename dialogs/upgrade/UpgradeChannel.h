#pragma once
#include "dialogs/framework/FrameLog.h"
#include "dialogs/framework/ParamTransport.h"
#include "dialogs/framework/ReplyMask.h"
#include "dialogs/framework/SourceReader.h"
#include "engine/RemoteCOM.h"

#include <QByteArray>
#include <QList>
#include <functional>

// A download dialog's way to its DTU: requests as remote frames through a
// copy of the dialog's handle, replies taken from that DTU's store of the
// handle's type. The copy keeps a running operation on the DTU and type it
// began with (a version query talks type 16 through its own copy, so that a
// download polling type 17 at the same time is not moved). Reads and
// writes take the engine Lock, so a worker thread may use its own copy.
class HandleTransport : public ParamTransport {
public:
    explicit HandleTransport(TRemoteCOM handle) : handle_(std::move(handle)) {}

    void write(const QByteArray& request) override { RemoteComWrite(handle_, request); }
    bool read(QByteArray& bytes) override { return RemoteComRead(handle_, bytes); }

private:
    TRemoteCOM handle_;
};

// The ARM dialog's wait: reads every 10 ms, at most timeoutMs / 10 times;
// the first bytes that come are the whole reply (no collect phase).
// `stop` is asked before each read and ends the wait at once with nothing;
// `sleep` lets 10 ms pass (running the message loop in the GUI thread, not
// in a worker).
IncomingBytes PollFirstReply(IncomingReader& reader, const std::function<void(int ms)>& sleep, int timeoutMs,
                             const std::function<bool()>& stop);

namespace PollFirstReplyTiming {
inline constexpr int PollMs = 10;
}

// One request and its reply, as every download request goes: a reply still
// stored from before came after its own wait gave up and is taken and
// logged as late (taken as this request's answer it would report a block
// the DTU refused as accepted); then the request is logged ("下行：") and
// written, the reply awaited with `wait` and, when some came, logged
// ("上行："), each reply line masked by `mask` (null: the download channel,
// whose replies carry no parameters, shows them whole). Once `gone` says
// the dialog went during the wait, nothing is logged and nothing returned.
QByteArray ExchangeFrames(ParamTransport& transport, IncomingReader& reader, const QByteArray& request,
                          const std::function<IncomingBytes()>& wait, const std::function<void(const QString&)>& log,
                          const std::function<bool()>& gone, const ReplyMask* mask = nullptr);

// A reader that passes over replies that are not for its requests: a piece
// `foreign` names is handed to `skipped` and reading goes on as if nothing
// had come. Each stored reply is one packet of the DTU, so each read is
// judged whole.
class ForeignRepliesSkipped : public IncomingReader {
public:
    ForeignRepliesSkipped(IncomingReader& inner, std::function<bool(const IncomingBytes&)> foreign,
                          std::function<void(const IncomingBytes&)> skipped)
        : inner_(inner), foreign_(std::move(foreign)), skipped_(std::move(skipped))
    {
    }

    bool read(IncomingBytes& piece) override;

private:
    IncomingReader& inner_;
    std::function<bool(const IncomingBytes&)> foreign_;
    std::function<void(const IncomingBytes&)> skipped_;
};
