#pragma once
#include <QByteArray>

// One record of a read reply: a parameter's code and its value bytes.
struct ParamRecord {
    int paramId = 0;
    QByteArray value;

    friend bool operator==(const ParamRecord&, const ParamRecord&) = default;
};
