#pragma once
#include "engine/protocol/LoginPacket.h" // LinkTransport

#include <QByteArray>
#include <QByteArrayView>
#include <variant>
#include <vector>

// The extension reports a DTU announces with the first byte of a remote
// reply's payload, decoded without sockets or engine state. Pure and thread
// safe; nothing is read past the end of the payload.

// Report codes (the first payload byte, after the version rule over TCP).
enum ExpansionCode : quint8 {
    ecIoOutputs = 0x03,  // I/O states, OperMode 2
    ecIoInputs = 0x04,   // OperMode 1
    ecIoMode0 = 0x05,    // OperMode 0
    ecDIAlarm = 0x06,
    ecSecondPort = 0x10,
    ecAnalogueBlock = 0x16,
    ecAnalogueList = 0x18,
    ecPowerDown = 0x20,
    ecPortSwitchOk = 0xF0,
    ecPortSwitchFailed = 0xF1,
};

struct IoStateReport {
    int operMode;
    int operMap;
    int ioData;
    bool operator==(const IoStateReport&) const = default;
};
struct DIAlarmReport {
    int channel;
    int value;
    bool operator==(const DIAlarmReport&) const = default;
};
// Data of the DTU's second serial port (ComId 2).
struct SecondPortReport {
    QByteArray data;
    bool operator==(const SecondPortReport&) const = default;
};
struct ADValueReport {
    int channel;
    int intValue;
    double voltage;
    double current;
    bool operator==(const ADValueReport&) const = default;
};
struct PowerDownReport {
    int status;
    bool operator==(const PowerDownReport&) const = default;
};
// Result of a serial-port switch: 0 done, -1 refused.
struct PortSwitchReport {
    int status;
    bool operator==(const PortSwitchReport&) const = default;
};

using ExpansionReport =
    std::variant<IoStateReport, DIAlarmReport, SecondPortReport, ADValueReport, PowerDownReport, PortSwitchReport>;

struct ExpansionDecoding {
    std::vector<ExpansionReport> reports; // in firing order
    // False for an I/O report of the wrong length: the reply is stored but
    // not reported to the host.
    bool reportReply = true;
    // What the host is told the reply holds: the payload, or for a
    // second-port report the data behind its code.
    QByteArray reportedPayload;
};

// Decodes the payload of a remote reply of any remote type. `version` is
// the DTU's version text; it changes the codes only over TCP.
ExpansionDecoding DecodeExpansionReply(QByteArrayView payload, LinkTransport transport, QByteArrayView version);

// The first payload byte as read over TCP for a DTU with that version text:
// firmware with "DUZ" or " A" in its version numbers its reports 1 to 4
// where the others use 3 to 6.
quint8 ExpansionCodeForVersion(quint8 code, QByteArrayView version);

// True for firmware that numbers its I/O codes two lower ("DUZ", " A").
bool UsesShiftedIoCodes(QByteArrayView version);

// To the nearest multiple of 0.001, a value exactly halfway going to the
// even multiple.
double RoundHalfEvenToThousandths(double value);
