#pragma once
#include "dialogs/remote/RemoteConfigDialog.h"

// The configuration dialog of ARM32 DTUs (two-byte protocol): the DTU's
// network parameters and those of its water-level meter, camera and rain
// gauge; read-all in two requests, write, reset, factory defaults, and a
// text sent to the DTU's first serial port. The control opens it for a
// version text containing "ZOVOVEZ", "BVK7", "BVT610 E4.48" or
// "BVT410 E4.4" (unless an earlier marker claims the DTU). Loop thread.
class Tfrmremotecfg32 : public RemoteConfigDialog {
    Q_OBJECT
public:
    Tfrmremotecfg32(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel);

private:
    static ParamDialogSetup MakeSetup();
};
