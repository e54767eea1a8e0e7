#pragma once
#include "dialogs/remote/RemoteConfigDialog.h"

// The configuration dialog of early-warning broadcast devices (two-byte
// protocol): the 19 parameters of its table on the parameter sheet the
// serial configuration tool shares, read in two batches with 4 s waits;
// write, reset, factory defaults; a reply monitor that logs what the
// device sends outside a wait. The control opens it for a version text
// containing "WB-". Loop thread.
class TfrmBVWBCfg : public RemoteConfigDialog {
    Q_OBJECT
public:
    TfrmBVWBCfg(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel);

private:
    static ParamDialogSetup MakeSetup();
};
