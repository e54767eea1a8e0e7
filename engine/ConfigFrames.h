#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>

// Requests of the command-word configuration protocol as the cellular-DTU
// dialog and the control's configuration methods build them:
// [command high][command low][value bytes]. Pure and thread safe.

enum ConfigCommand : quint16 {
    ccReadParams = 0xE000,
    ccRestoreDefaults = 0xE003,
    ccReset = 0xE006,
};

QByteArray BuildConfigFrame(quint16 command, QByteArrayView value = {});
