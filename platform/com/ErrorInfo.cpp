/*
 * Keeps one pending error record per thread: a failing method stores it with setErrorInfo, and the
 * caller either takes it or has fillExcepInfo copy it into an EXCEPINFO as allocated strings.
 */
#include "platform/com/ErrorInfo.h"

namespace qcom {

namespace {
thread_local std::optional<ErrorRecord> t_error;
}

void setErrorInfo(const QString& source, const QString& description)
{
    t_error = ErrorRecord{source, description};
}

std::optional<ErrorRecord> takeErrorInfo()
{
    std::optional<ErrorRecord> r;
    r.swap(t_error);
    return r;
}

void clearErrorInfo() { t_error.reset(); }

void ClearExcepInfo(EXCEPINFO* info)
{
    if (!info)
        return;
    SysFreeString(info->bstrSource);
    SysFreeString(info->bstrDescription);
    SysFreeString(info->bstrHelpFile);
    *info = EXCEPINFO{};
}

void fillExcepInfo(EXCEPINFO* info, HRESULT status)
{
    // Taken before the null check, so the record is cleared even when the caller passed no
    // EXCEPINFO.
    std::optional<ErrorRecord> record = takeErrorInfo();
    if (!info)
        return;
    // An out argument: whatever it held is not ours to free.
    *info = EXCEPINFO{};
    info->scode = status;
    if (record) {
        info->bstrSource = allocBStr(record->source);
        info->bstrDescription = allocBStr(record->description);
    }
}

} // namespace qcom
