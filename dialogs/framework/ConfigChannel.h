#pragma once
#include "dialogs/framework/IncomingSecrets.h"
#include "dialogs/framework/RequestGate.h"

#include <QByteArray>
#include <map>
#include <memory>

// The configuration channel the dialogs of one control share: each DTU's
// configuration replies come into one store, which whichever dialog talks
// to that DTU reads (a configuration dialog, its reply monitor, a download
// dialog's version query). What those dialogs must agree on lives here:
// one request at a time on the channel (its gate), and each DTU's replies
// as one source of bytes, masked from one read to the next whichever
// dialog reads (its IncomingSecrets). GUI thread.
class ConfigChannel {
public:
    static std::shared_ptr<ConfigChannel> create() { return std::make_shared<ConfigChannel>(); }

    const std::shared_ptr<RequestGate>& gate() const { return gate_; }
    // The masking state of the DTU's replies; it lives as long as the channel.
    IncomingSecrets& source(const QByteArray& dtu) { return sources_[dtu]; }

private:
    std::shared_ptr<RequestGate> gate_ = RequestGate::create();
    std::map<QByteArray, IncomingSecrets> sources_;
};
