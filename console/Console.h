#pragma once
#include "console/DM1.h"
#include "console/TfrmMain.h"
#include "console/adddtu.h"
#include "console/nodeconfig.h"

// The console's modules, created in the order of the program's start: the
// data module, the main window (which makes the OPC bridge listen, creates
// the control, opens the database, registers the DTUs and starts the
// service), then the add dialog and the node window. They live until the
// program ends. The control library must be
// registered first (DllRegisterServer). GUI thread.
class Console {
public:
    explicit Console(TfrmMain::Hooks hooks = {});

    TDataModule1 DataModule1;
    TfrmMain frmMain;
    TfrmAddDTU frmAddDTU;
    TfrmNodeconfig frmNodeconfig;
};
