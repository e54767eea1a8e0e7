/*
 * Builds the console's modules and links the main window to both dialogs.
 */
#include "console/Console.h"

Console::Console(TfrmMain::Hooks hooks)
    : frmMain(DataModule1, std::move(hooks)), frmAddDTU(frmMain), frmNodeconfig(DataModule1)
{
    frmMain.setAddDialog(&frmAddDTU);
    frmMain.setNodeWindow(&frmNodeconfig);
}
