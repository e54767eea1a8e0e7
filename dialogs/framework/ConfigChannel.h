#pragma once
#include "dialogs/framework/RequestGate.h"

#include <memory>

// The configuration channel the dialogs of one control share: each DTU's
// configuration replies come into one store, which whichever dialog talks
// to that DTU reads (a configuration dialog, its reply monitor, a download
// dialog's version query). What those dialogs must agree on lives here:
// one request at a time on the channel (its gate). What a DTU sent is
// masked line by line (ReplyMask), so nothing of one read is kept for the
// next. GUI thread.
class ConfigChannel {
public:
    static std::shared_ptr<ConfigChannel> create() { return std::make_shared<ConfigChannel>(); }

    const std::shared_ptr<RequestGate>& gate() const { return gate_; }

private:
    std::shared_ptr<RequestGate> gate_ = RequestGate::create();
};
