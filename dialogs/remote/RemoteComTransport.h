#pragma once
#include "dialogs/framework/ParamTransport.h"

#include <QByteArray>
#include <optional>

class TRemoteCOM;

// A configuration dialog's transport over the remote channel: requests go
// to one DTU as remote frames of type 16, replies are that DTU's stored
// type-16 replies. The DTU is the one the dialog was last opened for, not
// whatever the control's shared handle points at now (the shared handle
// only lends the engine). Loop thread.
class RemoteComTransport : public ParamTransport {
public:
    explicit RemoteComTransport(TRemoteCOM& shared) : shared_(shared) {}

    // The DTU from now on (an operation already running keeps its own);
    // whether it changed.
    bool setTarget(const QByteArray& id);
    // The DTU the dialog is labelled with.
    const QByteArray& currentTarget() const { return target_; }
    // The DTU requests and reads go to now.
    QByteArray target() const { return operationTarget_.value_or(target_); }

    void write(const QByteArray& request) override;
    bool read(QByteArray& bytes) override;
    void beginOperation() override { operationTarget_ = target_; }
    void endOperation() override { operationTarget_.reset(); }

private:
    TRemoteCOM& shared_;
    QByteArray target_;
    std::optional<QByteArray> operationTarget_;
};
