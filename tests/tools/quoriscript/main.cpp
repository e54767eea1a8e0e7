// quoriscript: a script host for the control. It registers the control
// library the way the console does at every start (its own
// DllRegisterServer, into the registry file QUORI_REGISTRY names, or the
// default one), creates the control by class id through that registry like
// any host, connects an event sink and then speaks JSON lines on standard
// input and output (see ScriptHost.h) while the Qt loop runs. Prompts the
// control shows are printed and answered as the script queued, or with
// their default button.
#include "PromptPrinter.h"
#include "ScriptHost.h"
#include "JsonVariants.h"

#include "engine/automation/QuorilinkIds.h"
#include "engine/automation/QuorilinkServer.h"

#include "platform/com/Runtime.h"
#include "platform/ui/ProgramStart.h"

#include <QApplication>

using namespace qcom;

int main(int argc, char** argv)
{
    // The control's dialogs are widgets; without a display they run on the
    // offscreen platform. Its own prompts answer as the script says.
    ProgramStart::ChoosePlatform();
    QApplication app(argc, argv);
    ProgramStart::LoadQtChineseTexts(app);
    PromptPrinter prompts;
    ScopedPrompts scoped(prompts);

    HRESULT status = DllRegisterServer();
    if (FAILED(status)) {
        quoriscript::writeLine({{QStringLiteral("hr"), int(status)}, {QStringLiteral("error"), QStringLiteral("registration failed")}});
        return 1;
    }
    ComPtr<IDispatch> control;
    status = CoCreateInstance(CLSID_Quorilink, nullptr, IID_IDispatch, control.outVoid());
    ComPtr<IConnectionPoint> events;
    if (SUCCEEDED(status)) {
        auto container = control.as<IConnectionPointContainer>();
        status = container ? container->FindConnectionPoint(DIID_IQuorilinkEvents, events.out()) : E_NOINTERFACE;
    }
    if (FAILED(status)) {
        quoriscript::writeLine({{QStringLiteral("hr"), int(status)}, {QStringLiteral("error"), QStringLiteral("the control cannot be created")}});
        return 1;
    }

    ScriptHost host(std::move(control), std::move(events));
    host.setPrompts(&prompts);
    if (!host.start()) {
        quoriscript::writeLine({{QStringLiteral("error"), QStringLiteral("the control refuses the event sink")}});
        return 1;
    }
    return app.exec();
}
