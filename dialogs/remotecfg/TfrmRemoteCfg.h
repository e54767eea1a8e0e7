#pragma once
#include "dialogs/remote/RemoteConfigDialog.h"

class QCheckBox;

// The configuration dialog of standard DTUs (one-byte protocol): the 36
// parameters of the table and, in the advanced mode, 23 more; read-all,
// write, reset, factory defaults, and a line of user data sent to the DTU's
// first serial port. The control opens it for a version text containing
// " AE" and for every DTU no other dialog claims. Loop thread.
class TfrmRemoteCfg : public RemoteConfigDialog {
    Q_OBJECT
public:
    TfrmRemoteCfg(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel);

private:
    static ParamDialogSetup MakeSetup(TfrmRemoteCfg* self);

    QCheckBox* CKQXL204 = nullptr;
};
