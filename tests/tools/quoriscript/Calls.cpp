// The script host's calls by name: arguments from their script form,
// by-reference storage, the dispatch call, and its answer.
#include "Calls.h"

#include "platform/com/TypeInfo.h"

#include <QJsonArray>
#include <string>
#include <vector>

using namespace qcom;

namespace quoriscript {

namespace {

Members error(const QString& text)
{
    return {{QStringLiteral("error"), text}};
}

Members failure(HRESULT status, const QString& text)
{
    return {{QStringLiteral("hr"), int(status)}, {QStringLiteral("error"), text}};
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
            if (!fromJson(args[i], v, why)) {
                error = QStringLiteral("argument %1: %2").arg(i + 1).arg(why);
                return false;
            }
            const bool isBuf = args[i].isObject() && args[i].toObject().contains(QStringLiteral("buf"));
            const ParamDesc* p = member && i < member->argCount() ? &member->params[size_t(i)] : nullptr;
            if (!isBuf && !(p && p->isByRef()))
                continue;
            byRef_[size_t(i)] = true;
            const VARTYPE kind = p ? p->baseType() : VARTYPE(VT_BSTR);
            if (p && p->isOut()) {
                // An out argument carries nothing in: the method writes it
                // without looking at it, so it gets empty storage.
                VariantClear(&v);
                v.vt = kind;
                continue;
            }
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
                out.append(toJson(values_[i]));
        return out;
    }

private:
    std::vector<VARIANT> values_;
    std::vector<bool> byRef_;
    std::vector<VARIANT> passed_;
};

} // namespace

Members callByName(IDispatch* control, const QJsonValue& name, const QJsonValue& args)
{
    if (!name.isString())
        return error(QStringLiteral("\"call\" takes a method name"));
    if (!args.isUndefined() && !args.isArray())
        return error(QStringLiteral("\"args\" takes an array"));

    std::u16string wide = name.toString().toStdU16String();
    char16_t* names[] = {wide.data()};
    DISPID id = DISPID_UNKNOWN;
    HRESULT status = control->GetIDsOfNames(IID_NULL, names, 1, 0, &id);
    if (FAILED(status))
        return failure(status, QStringLiteral("unknown method ") + name.toString());
    // The type library says which parameters are by reference.
    const InterfaceDesc* info = nullptr;
    const MemberDesc* member = nullptr;
    if (SUCCEEDED(control->GetTypeInfo(0, 0, &info)) && info)
        member = info->findByDispid(id);

    CallArgs callArgs;
    QString why;
    if (!callArgs.build(args.toArray(), member, why))
        return error(why);
    DISPPARAMS params = callArgs.params();
    Variant result;
    EXCEPINFO excep;
    uint32_t argErr = 0;
    status = control->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, result.ptr(), &excep, &argErr);
    Members answer;
    if (status == DISP_E_EXCEPTION)
        answer = failure(FAILED(excep.scode) ? excep.scode : status, toQString(excep.bstrDescription));
    else if (FAILED(status))
        answer = failure(status, dispatchError(status, params.cArgs - argErr));
    else
        answer = {{QStringLiteral("ret"), toJson(result.get())}, {QStringLiteral("out"), callArgs.byRefValues()}};
    ClearExcepInfo(&excep);
    return answer;
}

} // namespace quoriscript
