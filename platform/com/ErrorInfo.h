#pragma once
#include "platform/com/Dispatch.h"

#include <QString>
#include <optional>

namespace qcom {

// What a failed method leaves for its caller: set by the method before it
// returns a failed status, taken by the caller (or by Invoke, which moves it
// into EXCEPINFO). One record per thread; a new one replaces the old.
struct ErrorRecord {
    QString source;
    QString description;
};

void setErrorInfo(const QString& source, const QString& description);
std::optional<ErrorRecord> takeErrorInfo();
void clearErrorInfo();

// Fills `info` for a call that failed with `status`, taking the thread's
// error record for source and description.
void fillExcepInfo(EXCEPINFO* info, HRESULT status);

} // namespace qcom
