/*
 * Turns every engine callback into one text line, in firing order, so tests can compare what the
 * host was told against plain string lists. ControlFixture owns a TQuorilink and the recording
 * sink. It attaches the sink before Init, detaches it after DeInit, and gives tests the engine and
 * the bound service port. LoginWithIdentity builds the unframed login bytes that tests frame and
 * deliver; the bytes differ between DTUs only in id and presented identity.
 */
#pragma once
#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/Quorilink.h"
#include "engine/protocol/LoginPacket.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpEndpoint.h"
#include "support/QtPrinters.h"

#include <QStringList>
#include <gtest/gtest.h>

// Records every engine event as one text line, in firing order.
class RecordingEvents : public NullEngineEvents {
public:
    // Each entry starts with a fixed keyword, then the event's arguments separated by single
    // spaces, so tests can match whole lines or filter them by id or keyword.
    QStringList lines;
    void OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status) override
    {
        lines << QString("Login %1 %2 %3").arg(QString::fromLatin1(id), QString::fromLatin1(pwd)).arg(status);
    }
    void OnDTULogout(const QByteArray& id) override { lines << "Logout " + QString::fromLatin1(id); }
    void OnDTUDisconnect(const QByteArray& id) override { lines << "Disconnect " + QString::fromLatin1(id); }
    void OnDTUBeat(const QByteArray& id) override { lines << "Beat " + QString::fromLatin1(id); }
    void OnPingResult(const QByteArray& id, int result) override
    {
        lines << QString("Ping %1 %2").arg(QString::fromLatin1(id)).arg(result);
    }
    void OnSysError(int code, const QString& message, const QByteArray& id) override
    {
        // The message goes in verbatim, spaces included, so splitting this line on spaces does not
        // give back its fields.
        lines << QString("SysError %1 %2 %3").arg(code).arg(message, QString::fromLatin1(id));
    }
    // Upstream data, with its bytes in hex.
    void OnDTUData(const QByteArray& id, int len) override { lines << QString("Data %1 %2").arg(text(id)).arg(len); }
    void OnDTUData2(const QByteArray& id, int len) override { lines << QString("Data2 %1 %2").arg(text(id)).arg(len); }
    void OnDTUData3(const QByteArray& id, int len) override { lines << QString("Data3 %1 %2").arg(text(id)).arg(len); }
    // Payload bytes appear as space-separated hex pairs: the bytes "AB" give "41 42".
    void OnDTUDataX(const QByteArray& id, const QByteArray& d) override { lines << "DataX " + text(id) + " " + hex(d); }
    void OnDTUDataX2(const QByteArray& id, const QByteArray& d) override { lines << "DataX2 " + text(id) + " " + hex(d); }
    void OnDTUDataX3(const QByteArray& id, const QByteArray& d) override { lines << "DataX3 " + text(id) + " " + hex(d); }
    void OnJPGDataX(const QByteArray& id, const QByteArray& jpeg) override { lines << "JPG " + text(id) + " " + hex(jpeg); }
    void OnDTUTemp(const QByteArray& id, const QByteArray& temp) override { lines << "Temp " + text(id) + " " + hex(temp); }
    void OnDTUAlarm(const QByteArray& id, int code) override { lines << QString("Alarm %1 %2").arg(text(id)).arg(code); }
    void OnDTURemote(const QByteArray& id, int len, int type) override
    {
        lines << QString("Remote %1 %2 %3").arg(text(id)).arg(len).arg(type);
    }
    void OnDTURemoteX(const QByteArray& id, int type, const QByteArray& d) override
    {
        // With an empty payload the line ends in a trailing space after the type.
        lines << QString("RemoteX %1 %2 ").arg(text(id)).arg(type) + hex(d);
    }

    // Remote replies and extension reports.
    void OnCfgReturn(const QByteArray& id, int len) override { lines << QString("CfgReturn %1 %2").arg(text(id)).arg(len); }
    void OnEXPIO(const QByteArray& id, int mode, int map, int data) override
    {
        lines << QString("EXPIO %1 %2 %3 %4").arg(text(id)).arg(mode).arg(map).arg(data);
    }
    void OnDIAlarm(const QByteArray& id, int channel, int value, const QString& time) override
    {
        lines << QString("DIAlarm %1 %2 %3 ").arg(text(id)).arg(channel).arg(value) + time;
    }
    void OnEXPComData(const QByteArray& id, int comId, const QByteArray& d) override
    {
        lines << QString("EXPComData %1 %2 ").arg(text(id)).arg(comId) + hex(d);
    }
    void OnADValue(const QByteArray& id, int channel, int raw, double voltage, double current) override
    {
        lines << QString("ADValue %1 %2 %3 %4 %5").arg(text(id)).arg(channel).arg(raw).arg(voltage).arg(current);
    }
    void OnEXPDTUDown(const QByteArray& id, int status) override
    {
        lines << QString("EXPDTUDown %1 %2").arg(text(id)).arg(status);
    }
    void OnEXPComCtr(const QByteArray& id, int status) override
    {
        lines << QString("EXPComCtr %1 %2").arg(text(id)).arg(status);
    }

    // Latin-1 maps each byte to one character, so an id keeps every byte value unchanged in the
    // line.
    static QString text(const QByteArray& id) { return QString::fromLatin1(id); }
    static QString hex(const QByteArray& d) { return QString::fromLatin1(d.toHex(' ')); }
};

// A control with the recording sink, initialised.
struct ControlFixture : ::testing::Test {
    // Members are destroyed in reverse order, so events goes before control; TearDown clears the
    // sink pointer so that control never keeps a dangling one.
    TQuorilink control;
    RecordingEvents events;

    void SetUp() override
    {
        // The sink is attached before Init, so events raised during initialisation are recorded
        // too.
        control.setEvents(&events);
        // A fatal failure here makes gtest skip the test body, but TearDown still runs.
        ASSERT_EQ(control.Init(), 0);
    }
    void TearDown() override
    {
        // DeInit runs while the sink is still attached, so any events it raises are still
        // recorded.
        control.DeInit();
        control.setEvents(nullptr);
    }
    TDataCenter& engine() { return *control.engine(); }
    // Reads the port the server actually bound, which tests need after StartService(0).
    int servicePort() { return engine().SocketSet->Server->port(); }
};

// A login (unframed) of a DTU that presents `identity`, with the password
// "123456", a 60 s heartbeat and version "V1".
inline QByteArray LoginWithIdentity(const QByteArray& id, const QByteArray& identity)
{
    LoginPacketFields f;
    f.id = id;
    f.password = "123456";
    f.heartbeatInterval = 60;
    // When a DTU presents an identity that a logged-in DTU already holds, the engine closes the
    // holder's link, as the lock tests rely on.
    f.identity = identity;
    f.version = "V1";
    return BuildLoginPacket(f);
}
