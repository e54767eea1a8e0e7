/*
 * Test event sink that answers Invoke by recording the call as text and keeping copies of its
 * arguments, so tests can read back what an event delivered. Its reference count deletes it when
 * the count reaches zero, and the private destructor keeps it on the heap, reached only through
 * Release. onCall runs inside Invoke while current points at that call's DISPPARAMS, so a test can
 * act from within the handler, even unadvise the sink.
 */
#pragma once
#include "platform/com/ConnectionPoint.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <utility>
#include <vector>

// An event sink that records each call as "dispid: arg, arg" with the
// arguments in interface order (rgvarg reversed back), and keeps copies of
// the arguments of every call.
class RecordingSink final : public qcom::IDispatch {
public:
    QStringList calls;
    std::vector<std::vector<qcom::Variant>> args;
    std::function<void()> onCall; // runs inside the handler
    // The arguments of the call whose handler runs now, as they were given.
    const qcom::DISPPARAMS* current = nullptr;

    qcom::HRESULT QueryInterface(const qcom::IID& iid, void** object) override
    {
        if (!object)
            return qcom::E_POINTER;
        if (iid == qcom::IID_IUnknown || iid == qcom::IID_IDispatch) {
            *object = static_cast<qcom::IDispatch*>(this);
            AddRef();
            return qcom::S_OK;
        }
        *object = nullptr;
        return qcom::E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.add(); }
    // n is a local, so returning it after delete this touches nothing of the freed object.
    uint32_t Release() override
    {
        const uint32_t n = refs_.release();
        if (n == 0)
            delete this;
        return n;
    }
    uint32_t refs() const { return refs_.value(); }

    qcom::HRESULT GetTypeInfoCount(uint32_t* count) override { *count = 0; return qcom::S_OK; }
    qcom::HRESULT GetTypeInfo(uint32_t, qcom::LCID, const qcom::InterfaceDesc**) override { return qcom::E_NOTIMPL; }
    qcom::HRESULT GetIDsOfNames(const qcom::IID&, char16_t**, uint32_t, qcom::LCID, qcom::DISPID*) override
    {
        return qcom::DISP_E_UNKNOWNNAME;
    }
    qcom::HRESULT Invoke(qcom::DISPID member, const qcom::IID&, qcom::LCID, uint16_t, qcom::DISPPARAMS* params,
                         qcom::VARIANT*, qcom::EXCEPINFO*, uint32_t*) override
    {
        QStringList shown;
        std::vector<qcom::Variant> copies;
        // Counts down from cArgs - 1 to 0, so the first parameter, rgvarg's last entry, is shown
        // first; i-- > 0 stops after 0 without wrapping the unsigned index.
        for (uint32_t i = params->cArgs; i-- > 0;) {
            const qcom::VARIANT& v = params->rgvarg[i];
            qcom::Variant copy;
            // The copies keep the arguments readable after the caller frees its own.
            qcom::VariantCopy(copy.ptr(), &v);
            copies.push_back(std::move(copy));
            switch (v.vt) {
            case qcom::VT_I4: shown << QString::number(v.lVal); break;
            case qcom::VT_R8: shown << QString::number(v.dblVal); break;
            case qcom::VT_BSTR: shown << QLatin1Char('"') + qcom::toQString(v.bstrVal) + QLatin1Char('"'); break;
            // Any other kind shows as "vt" followed by its type number.
            default: shown << QStringLiteral("vt%1").arg(v.vt); break;
            }
        }
        calls << QStringLiteral("%1: %2").arg(member).arg(shown.join(QStringLiteral(", ")));
        args.push_back(std::move(copies));
        // The outer value is saved and restored, so a nested Invoke from onCall leaves its
        // caller's current as it was.
        const qcom::DISPPARAMS* outer = std::exchange(current, params);
        if (onCall)
            onCall();
        current = outer;
        return qcom::S_OK;
    }

private:
    ~RecordingSink() = default;
    qcom::RefCount refs_;
};
