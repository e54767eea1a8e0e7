#include "console/Console.h"

Console::Console(TfrmMain::Hooks hooks) : frmMain(DataModule1, std::move(hooks)), frmAddDTU(frmMain)
{
    frmMain.setAddDialog(&frmAddDTU);
}
