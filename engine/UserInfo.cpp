// The host's own texts about a DTU: installation address, work parameters
// (both shown on the status page) and the page answered for its "HIS_"
// request.
#include "engine/DataCenter.h"

int TDataCenter::SetUserInfo(const QByteArray& id, int infoType, const QByteArray& text)
{
    TDTUChannel* c = FindDTU(id);
    if (!c)
        return -3;
    switch (infoType) {
    case 0: c->AddrText = text; break;
    case 1: c->InfoText = text; break;
    case 2: c->Extras().UserPage = text; break;
    default: break;
    }
    return 0;
}
