#pragma once
#include "dialogs/remote/RemoteConfigDialog.h"

// The configuration dialog of cellular DTUs (two-byte protocol in its
// variant of one-byte codes: writes [00][code][value], reads list one byte
// per code, acknowledgements only [00 F0] and [00 F1]): the 24 parameters
// of its table and, in the advanced mode, 24 more, on the parameter sheet
// with editors over the grid; read-all, write, reset, factory defaults,
// and a reply monitor that logs what the DTU sends outside a wait. The
// control opens it for a version text containing "RM5200", and logs in it
// the configuration requests it builds for its host. Loop thread.
class TfrmRemoteCfgRM : public RemoteConfigDialog {
    Q_OBJECT
public:
    TfrmRemoteCfgRM(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel);

    // Hidden or shown, whichever DTU the request is for.
    void LogHostRequest(const QByteArray& request) override;

private:
    static ParamDialogSetup MakeSetup();
};
