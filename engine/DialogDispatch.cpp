// Opening the remote configuration and firmware download dialogs.
#include "engine/Quorilink.h"

void TQuorilink::RemoteCfg(const QByteArray&) {}
void TQuorilink::RemoteUpgrade(const QByteArray&) {}
void TQuorilink::SmsCfg() {}
