#pragma once
#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/Quorilink.h"
#include "platform/net/TcpServer.h"
#include "platform/net/UdpEndpoint.h"

#include <QStringList>
#include <gtest/gtest.h>

// Records every engine event as one text line, in firing order.
class RecordingEvents : public NullEngineEvents {
public:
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
        lines << QString("SysError %1 %2 %3").arg(code).arg(message, QString::fromLatin1(id));
    }
};

// A control with the recording sink, initialised.
struct ControlFixture : ::testing::Test {
    TQuorilink control;
    RecordingEvents events;

    void SetUp() override
    {
        control.setEvents(&events);
        ASSERT_EQ(control.Init(), 0);
    }
    void TearDown() override
    {
        control.DeInit();
        control.setEvents(nullptr);
    }
    TDataCenter& engine() { return *control.engine(); }
    int servicePort() { return engine().SocketSet->Server->port(); }
};
