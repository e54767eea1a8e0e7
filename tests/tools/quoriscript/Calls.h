#pragma once
#include "JsonVariants.h"

#include "platform/com/Dispatch.h"

#include <QJsonValue>

namespace quoriscript {

// Calls a method of `control` by name, as a host does through IDispatch,
// with the arguments in their script form (see fromJson; by-reference
// parameters, and every {"buf":N}, are passed by reference to storage the
// call owns; out-only parameters get fresh, empty storage whatever the
// script gave). The answer, as the script shows it:
//   {"ret":V,"out":[...]}   the value (null when the method has none) and
//                           every by-reference argument after the call, in
//                           argument order
//   {"hr":H,"error":"..."}  a failed call status and its error text
//   {"error":"..."}         a request that is no call
Members callByName(qcom::IDispatch* control, const QJsonValue& name, const QJsonValue& args);

} // namespace quoriscript
