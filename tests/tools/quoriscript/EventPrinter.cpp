#include "EventPrinter.h"
#include "JsonVariants.h"
#include "Reactions.h"

#include "engine/automation/QuorilinkIds.h"
#include "engine/automation/QuorilinkTypeLib.h"

#include <QJsonArray>
#include <vector>

using namespace qcom;

HRESULT EventPrinter::QueryInterface(const IID& iid, void** object)
{
    if (!object)
        return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == DIID_IQuorilinkEvents) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

uint32_t EventPrinter::Release()
{
    const uint32_t n = refs_.release();
    if (n == 0)
        delete this;
    return n;
}

HRESULT EventPrinter::GetTypeInfoCount(uint32_t* count)
{
    if (!count)
        return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT EventPrinter::Invoke(DISPID member, const IID&, LCID, uint16_t, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                             uint32_t*)
{
    // The event's name as the type library gives it.
    const MemberDesc* event = quorilinkEventsInterface().findByDispid(member);
    const QString name = event ? QString::fromLatin1(event->name) : QString::number(member);
    QJsonArray args;
    std::vector<VARIANT> inOrder;
    if (params)
        for (uint32_t i = params->cArgs; i-- > 0;) { // they arrive last first
            args.append(quoriscript::toJson(params->rgvarg[i]));
            inOrder.push_back(params->rgvarg[i]);
        }
    // The host's work inside its handler comes first, as in a host that
    // reacts and then logs what happened.
    if (reactions_)
        reactions_->run(name, inOrder.data(), int(inOrder.size()));
    quoriscript::writeLine({{QStringLiteral("event"), name}, {QStringLiteral("args"), args}});
    return S_OK;
}
