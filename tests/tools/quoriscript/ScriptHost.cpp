#include "ScriptHost.h"
#include "EventPrinter.h"
#include "JsonVariants.h"
#include "UiCommands.h"

#include "platform/com/TypeInfo.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <unistd.h>
#include <vector>

using namespace qcom;
using quoriscript::writeLine;

namespace {

constexpr int kStdin = 0;

void writeError(const QString& text)
{
    writeLine({{QStringLiteral("error"), text}});
}

void writeFailure(HRESULT status, const QString& text)
{
    writeLine({{QStringLiteral("hr"), int(status)}, {QStringLiteral("error"), text}});
}

// A by-reference argument pointing at the value field of `storage`.
VARIANT referenceTo(VARIANT& storage)
{
    VARIANT r;
    r.vt = VARTYPE(VT_BYREF | storage.vt);
    switch (storage.vt) {
    case VT_I2: r.piVal = &storage.iVal; break;
    case VT_I4: r.plVal = &storage.lVal; break;
    case VT_R8: r.pdblVal = &storage.dblVal; break;
    case VT_BOOL: r.pboolVal = &storage.boolVal; break;
    case VT_BSTR: r.pbstrVal = &storage.bstrVal; break;
    default: r.vt = VT_BYREF | VT_VARIANT; r.pvarVal = &storage; break;
    }
    return r;
}

QString dispatchError(HRESULT status, uint32_t argNumber)
{
    switch (status) {
    case DISP_E_BADPARAMCOUNT: return QStringLiteral("wrong number of arguments");
    case DISP_E_TYPEMISMATCH: return QStringLiteral("argument %1 has the wrong type").arg(argNumber);
    case DISP_E_OVERFLOW: return QStringLiteral("argument %1 is out of range").arg(argNumber);
    case DISP_E_PARAMNOTFOUND: return QStringLiteral("argument %1 is not a parameter").arg(argNumber);
    case DISP_E_MEMBERNOTFOUND: return QStringLiteral("no such method");
    default: return QStringLiteral("call failed");
    }
}

// The values of one call's arguments, owned by the host; by-reference
// arguments point into them.
class CallArgs {
public:
    ~CallArgs()
    {
        for (VARIANT& v : values_)
            VariantClear(&v);
    }

    // Builds the arguments from the script; by-reference parameters (and
    // every {"buf":N}) are passed by reference to storage of the declared
    // kind. False with `error` set when an argument has no such form.
    bool build(const QJsonArray& args, const MemberDesc* member, QString& error)
    {
        values_.resize(size_t(args.size()));
        byRef_.resize(size_t(args.size()));
        for (qsizetype i = 0; i < args.size(); ++i) {
            VARIANT& v = values_[size_t(i)];
            QString why;
            if (!quoriscript::fromJson(args[i], v, why)) {
                error = QStringLiteral("argument %1: %2").arg(i + 1).arg(why);
                return false;
            }
            const bool isBuf = args[i].isObject() && args[i].toObject().contains(QStringLiteral("buf"));
            const ParamDesc* p = member && i < member->argCount() ? &member->params[size_t(i)] : nullptr;
            if (!isBuf && !(p && p->isByRef()))
                continue;
            byRef_[size_t(i)] = true;
            const VARTYPE kind = p ? p->baseType() : VARTYPE(VT_BSTR);
            if (v.vt == kind)
                continue;
            if (FAILED(VariantChangeType(&v, &v, kind))) {
                if (!isBuf) {
                    error = QStringLiteral("argument %1 does not convert to its parameter's type").arg(i + 1);
                    return false;
                }
                // A zeroed buffer given for another kind: its zero.
                VariantClear(&v);
                v.vt = kind;
            }
        }
        return true;
    }

    // The arguments as a dispatch call takes them: last first.
    DISPPARAMS params()
    {
        const size_t n = values_.size();
        passed_.assign(n, VARIANT{});
        for (size_t i = 0; i < n; ++i) {
            // By value the argument is lent: it stays owned here.
            passed_[n - 1 - i] = byRef_[i] ? referenceTo(values_[i]) : values_[i];
        }
        DISPPARAMS p;
        p.rgvarg = passed_.empty() ? nullptr : passed_.data();
        p.cArgs = uint32_t(n);
        return p;
    }

    QJsonArray byRefValues() const
    {
        QJsonArray out;
        for (size_t i = 0; i < values_.size(); ++i)
            if (byRef_[i])
                out.append(quoriscript::toJson(values_[i]));
        return out;
    }

private:
    std::vector<VARIANT> values_;
    std::vector<bool> byRef_;
    std::vector<VARIANT> passed_;
};

} // namespace

ScriptHost::ScriptHost(ComPtr<IDispatch> control, ComPtr<IConnectionPoint> events)
    : control_(std::move(control)), events_(std::move(events))
{
}

ScriptHost::~ScriptHost()
{
    if (events_ && cookie_)
        events_->Unadvise(cookie_);
}

bool ScriptHost::start()
{
    auto sink = ComPtr<EventPrinter>::attach(new EventPrinter);
    if (FAILED(events_->Advise(sink.get(), &cookie_)))
        return false;
    input_ = std::make_unique<QSocketNotifier>(kStdin, QSocketNotifier::Read);
    QObject::connect(input_.get(), &QSocketNotifier::activated, this, [this] { readInput(); });
    return true;
}

void ScriptHost::readInput()
{
    char buffer[4096];
    const ssize_t n = ::read(kStdin, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (n > 0) {
        pending_.append(buffer, qsizetype(n));
    } else {
        // End of input (or an unreadable one): what is left is the last line.
        input_->setEnabled(false);
        if (!pending_.isEmpty() && !pending_.endsWith('\n'))
            pending_.append('\n');
        atEnd_ = true;
    }
    processLines();
}

void ScriptHost::processLines()
{
    // Each line leaves the buffer before it is handled, so a handler that
    // runs the loop may handle the lines after it there.
    for (qsizetype nl = pending_.indexOf('\n'); !ended_ && nl >= 0; nl = pending_.indexOf('\n')) {
        const QByteArray line = pending_.left(nl);
        pending_.remove(0, nl + 1);
        // Lines read with this one are handled in the loop its handler may
        // run (a wait, a modal window): no more input may come to start them.
        if (pending_.contains('\n'))
            QTimer::singleShot(0, this, [this] { processLines(); });
        handleLine(line);
    }
    if (atEnd_ && !ended_ && pending_.isEmpty())
        finish();
}

void ScriptHost::handleLine(const QByteArray& line)
{
    if (line.trimmed().isEmpty())
        return;
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(line, &parse);
    if (parse.error != QJsonParseError::NoError) {
        writeError(QStringLiteral("not JSON: ") + parse.errorString());
        return;
    }
    if (!doc.isObject()) {
        writeError(QStringLiteral("a request is a JSON object"));
        return;
    }
    const QJsonObject request = doc.object();
    if (request.contains(QStringLiteral("quit"))) {
        if (request.value(QStringLiteral("quit")) != QJsonValue(true) || request.size() != 1) {
            writeError(QStringLiteral("quit is {\"quit\":true}"));
            return;
        }
        finish();
        return;
    }
    if (prompts_ && quoriscript::handleUiRequest(request, *prompts_))
        return;
    if (!request.contains(QStringLiteral("call"))) {
        writeError(QStringLiteral("a request has \"call\", \"ui\", \"answer\" or \"quit\""));
        return;
    }
    call(request);
}

void ScriptHost::call(const QJsonObject& request)
{
    const QJsonValue name = request.value(QStringLiteral("call"));
    const QJsonValue args = request.value(QStringLiteral("args"));
    if (!name.isString()) {
        writeError(QStringLiteral("\"call\" takes a method name"));
        return;
    }
    if (!args.isUndefined() && !args.isArray()) {
        writeError(QStringLiteral("\"args\" takes an array"));
        return;
    }

    std::u16string wide = name.toString().toStdU16String();
    char16_t* names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT status = control_->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(status)) {
        writeFailure(status, QStringLiteral("unknown method ") + name.toString());
        return;
    }
    // The type library says which parameters are by reference.
    const InterfaceDesc* info = nullptr;
    const MemberDesc* member = nullptr;
    if (SUCCEEDED(control_->GetTypeInfo(0, 0, &info)) && info)
        member = info->findByDispid(id);

    CallArgs callArgs;
    QString error;
    if (!callArgs.build(args.toArray(), member, error)) {
        writeError(error);
        return;
    }
    DISPPARAMS params = callArgs.params();
    Variant result;
    EXCEPINFO excep;
    uint32_t argErr = 0;
    status = control_->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.ptr(), &excep, &argErr);
    if (status == DISP_E_EXCEPTION) {
        writeFailure(FAILED(excep.scode) ? excep.scode : status, toQString(excep.bstrDescription));
    } else if (FAILED(status)) {
        writeFailure(status, dispatchError(status, params.cArgs - argErr));
    } else {
        writeLine({{QStringLiteral("ret"), quoriscript::toJson(result.get())},
                   {QStringLiteral("out"), callArgs.byRefValues()}});
    }
    ClearExcepInfo(&excep);
}

void ScriptHost::finish()
{
    if (ended_)
        return;
    ended_ = true;
    if (input_)
        input_->setEnabled(false);
    if (events_ && cookie_)
        events_->Unadvise(cookie_);
    cookie_ = 0;
    QCoreApplication::quit();
}
