#pragma once
#include "console/DM1.h"
#include "console/TfrmMain.h"
#include "console/adddtu.h"

// The console's modules, created in the order of the program's start: the
// data module, the main window (which creates the control, opens the
// database, registers the DTUs and starts the service), then the add
// dialog. They live until the program ends. The control library must be
// registered first (DllRegisterServer). GUI thread.
class Console {
public:
    explicit Console(TfrmMain::Hooks hooks = {});

    TDataModule1 DataModule1;
    TfrmMain frmMain;
    TfrmAddDTU frmAddDTU;
};
