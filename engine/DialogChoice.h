#pragma once
#include <QByteArrayView>

// Which configuration or firmware download dialog serves a DTU, chosen by
// the version text of its last login. Pure.

enum class ConfigDialogClass {
    TfrmRemoteCfgRM, // cellular DTUs
    TfrmBVWBCfg,     // broadcast devices
    Tfrmremotecfg32, // ARM32 DTUs
    TfrmRemoteCfg,   // standard DTUs
    TfrmRemoteCfgE,  // eDTUs
};

enum class UpgradeDialogClass {
    TfrmUpgradeArm,    // ARM firmware download
    TfrmRemoteUpgrade, // one-byte generation
};

// First match wins, so " AE" (standard) is tested before " A" (eDTU).
ConfigDialogClass ChooseConfigDialog(QByteArrayView version);
UpgradeDialogClass ChooseUpgradeDialog(QByteArrayView version);

const char* DialogClassName(ConfigDialogClass c);
const char* DialogClassName(UpgradeDialogClass c);
