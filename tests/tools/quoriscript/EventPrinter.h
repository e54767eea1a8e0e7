#pragma once
#include "platform/com/Dispatch.h"

class Reactions;

// The script host's IQuorilinkEvents sink: one line per event as it fires,
// {"event":"OnDTULogin","args":[...]}, the arguments in interface order,
// after the host's reaction to the event (if any) has run.
class EventPrinter final : public qcom::IDispatch {
public:
    // `reactions` may be null; it must outlive the sink's use.
    explicit EventPrinter(Reactions* reactions = nullptr) : reactions_(reactions) {}

    qcom::HRESULT QueryInterface(const qcom::IID& iid, void** object) override;
    uint32_t AddRef() override { return refs_.add(); }
    uint32_t Release() override;

    qcom::HRESULT GetTypeInfoCount(uint32_t* count) override;
    qcom::HRESULT GetTypeInfo(uint32_t, qcom::LCID, const qcom::InterfaceDesc**) override { return qcom::E_NOTIMPL; }
    qcom::HRESULT GetIDsOfNames(const qcom::IID&, char16_t**, uint32_t, qcom::LCID, qcom::DISPID*) override
    {
        return qcom::DISP_E_UNKNOWNNAME;
    }
    qcom::HRESULT Invoke(qcom::DISPID member, const qcom::IID& riid, qcom::LCID lcid, uint16_t flags,
                         qcom::DISPPARAMS* params, qcom::VARIANT* result, qcom::EXCEPINFO* excepInfo,
                         uint32_t* argErr) override;

private:
    ~EventPrinter() = default;
    qcom::RefCount refs_;
    Reactions* reactions_;
};
