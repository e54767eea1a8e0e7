// A server library holding only the test object, so the runtime's creation
// by class id is tested without the control library.
#include "TestObject.h"

#include "platform/com/Runtime.h"
#include "platform/com/ServerRegistration.h"

using namespace qcom;

namespace {

std::atomic<int> g_locks{0};

class TestFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    uint32_t AddRef() override { return refs_.add(); }
    uint32_t Release() override
    {
        const uint32_t n = refs_.release();
        if (n == 0)
            delete this;
        return n;
    }
    HRESULT CreateInstance(IUnknown* outer, const IID& iid, void** object) override
    {
        if (!object)
            return E_POINTER;
        *object = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        auto* obj = new comtest::TestObject;
        const HRESULT status = obj->QueryInterface(iid, object);
        obj->Release();
        return status;
    }
    HRESULT LockServer(bool lock) override
    {
        lock ? ++g_locks : --g_locks;
        return S_OK;
    }

private:
    ~TestFactory() = default;
    RefCount refs_;
};

ClassRegistration registration()
{
    ClassRegistration cls;
    cls.clsid = comtest::CLSID_TestObject;
    cls.name = QStringLiteral("Test Object");
    cls.progId = QStringLiteral("ComTest.TestObject");
    cls.threadingModel = QStringLiteral("Apartment");
    return cls;
}

const int g_anchor = 0;

} // namespace

QCOM_SERVER_EXPORT HRESULT DllGetClassObject(const CLSID* clsid, const IID* iid, void** object)
{
    if (!clsid || !iid || !object)
        return E_POINTER;
    *object = nullptr;
    if (*clsid != comtest::CLSID_TestObject)
        return CLASS_E_CLASSNOTAVAILABLE;
    auto* factory = new TestFactory;
    const HRESULT status = factory->QueryInterface(*iid, object);
    factory->Release();
    return status;
}

QCOM_SERVER_EXPORT HRESULT DllCanUnloadNow()
{
    return comtest::liveTestObjects() == 0 && g_locks == 0 ? S_OK : S_FALSE;
}

QCOM_SERVER_EXPORT HRESULT DllRegisterServer()
{
    return registerServer(registration(), libraryPathOf(&g_anchor));
}

QCOM_SERVER_EXPORT HRESULT DllUnregisterServer()
{
    return unregisterServer(registration());
}
