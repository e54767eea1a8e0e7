#pragma once
#include "platform/com/Dispatch.h"

#include <QString>
#include <functional>

class ControlEvents;

// The console's sink for the control's event interface: a dispatch object
// that the control calls by dispatch identifier; it reads the arguments
// and calls the matching handler of ControlEvents. Events without a
// handler are answered and ignored. A handler's exception stops there: it
// is handed to `onError` (the application's error message) and the control
// sees a normal return, so its firing code goes on. GUI thread.
class ControlEventSink final : public qcom::IDispatch {
public:
    using ErrorReporter = std::function<void(const QString& text)>;

    ControlEventSink(ControlEvents& handlers, ErrorReporter onError);

    qcom::HRESULT QueryInterface(const qcom::IID& iid, void** object) override;
    uint32_t AddRef() override { return refs_.add(); }
    uint32_t Release() override;

    qcom::HRESULT GetTypeInfoCount(uint32_t* count) override;
    qcom::HRESULT GetTypeInfo(uint32_t index, qcom::LCID lcid, const qcom::InterfaceDesc** info) override;
    qcom::HRESULT GetIDsOfNames(const qcom::IID& riid, char16_t** names, uint32_t count, qcom::LCID lcid,
                                qcom::DISPID* ids) override;
    qcom::HRESULT Invoke(qcom::DISPID member, const qcom::IID& riid, qcom::LCID lcid, uint16_t flags,
                         qcom::DISPPARAMS* params, qcom::VARIANT* result, qcom::EXCEPINFO* excepInfo,
                         uint32_t* argErr) override;

    // The host goes away: later events reach no handler.
    void detach() { handlers_ = nullptr; }

private:
    ~ControlEventSink() = default;
    void deliver(qcom::DISPID member, const qcom::DISPPARAMS& params);

    qcom::RefCount refs_;
    ControlEvents* handlers_;
    ErrorReporter onError_;
};
