/*
 * Picks a DTU's configuration or firmware download dialog by searching its login version text for
 * fixed marks, and gives each dialog class's name as text. The tests run in a fixed order and the
 * first hit wins, so a version holding marks of several classes gets the earliest one.
 */
#include "engine/DialogChoice.h"

#include <initializer_list>

namespace {

// True when any mark occurs anywhere in the version; case counts.
bool containsAny(QByteArrayView version, std::initializer_list<const char*> marks)
{
    for (const char* mark : marks)
        if (version.contains(QByteArrayView(mark)))
            return true;
    return false;
}

} // namespace

ConfigDialogClass ChooseConfigDialog(QByteArrayView version)
{
    if (containsAny(version, {"RM5200"}))
        return ConfigDialogClass::TfrmRemoteCfgRM;
    if (containsAny(version, {"WB-"}))
        return ConfigDialogClass::TfrmBVWBCfg;
    if (containsAny(version, {"ZOVOVEZ", "BVK7", "BVT610 E4.48", "BVT410 E4.4"}))
        return ConfigDialogClass::Tfrmremotecfg32;
    if (containsAny(version, {" AE"}))
        return ConfigDialogClass::TfrmRemoteCfg;
    if (containsAny(version, {"DUZ", " A", "TKWS"}))
        return ConfigDialogClass::TfrmRemoteCfgE;
    // Nothing matched, an empty version included.
    return ConfigDialogClass::TfrmRemoteCfg;
}

UpgradeDialogClass ChooseUpgradeDialog(QByteArrayView version)
{
    // For example, "BVK7 x" gets TfrmUpgradeArm here and Tfrmremotecfg32 from ChooseConfigDialog.
    if (containsAny(version, {"RM5", " V2 ", "BVK7", "WB-"}))
        return UpgradeDialogClass::TfrmUpgradeArm;
    return UpgradeDialogClass::TfrmRemoteUpgrade;
}

const char* DialogClassName(ConfigDialogClass c)
{
    switch (c) {
    case ConfigDialogClass::TfrmRemoteCfgRM: return "TfrmRemoteCfgRM";
    case ConfigDialogClass::TfrmBVWBCfg: return "TfrmBVWBCfg";
    case ConfigDialogClass::Tfrmremotecfg32: return "Tfrmremotecfg32";
    case ConfigDialogClass::TfrmRemoteCfg: return "TfrmRemoteCfg";
    case ConfigDialogClass::TfrmRemoteCfgE: return "TfrmRemoteCfgE";
    }
    // Only a value outside the enumerators, such as one cast from an integer, gets here: empty
    // text.
    return "";
}

const char* DialogClassName(UpgradeDialogClass c)
{
    switch (c) {
    case UpgradeDialogClass::TfrmUpgradeArm: return "TfrmUpgradeArm";
    case UpgradeDialogClass::TfrmRemoteUpgrade: return "TfrmRemoteUpgrade";
    }
    return "";
}
