#pragma once
#include <QByteArray>
#include <QtGlobal>

// One record of a read reply (or the one parameter a write request
// carries): a parameter's code and its value bytes.
struct ParamRecord {
    int paramId = 0;
    QByteArray value;
    // Where the value begins in the bytes it was found in, so that a log
    // line can hide it.
    qsizetype valueAt = 0;
    // The value has as many bytes as its length says; false for a record
    // that runs past the end of the bytes it was found in.
    bool whole = true;

    // What a record says; where it was found is not part of it.
    friend bool operator==(const ParamRecord& a, const ParamRecord& b)
    {
        return a.paramId == b.paramId && a.value == b.value;
    }
};
