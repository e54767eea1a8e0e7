/*
 * A gtest fixture that runs a real control service and puts the virtual DTU window beside it.
 * SetUp attaches the CenterEvents recorder and starts the service. It registers the DTU and
 * installs the scripted prompts, and only then builds the window and points its center port at the
 * service. TearDown undoes these steps in reverse. CenterEvents keeps each login, logout, beat,
 * alarm and system error as a text line, and keeps the data of each port as separate packets.
 * FormDriver finds widgets by objectName, so tests reach the window through the same names TForm1
 * gives its components.
 */
#pragma once
// The virtual DTU's window against a real control on loopback, with the
// prompts answered from a script.
#include "engine/CMPPSet.h"
#include "engine/DataCenter.h"
#include "engine/EngineEvents.h"
#include "engine/Quorilink.h"
#include "platform/net/TcpServer.h"
#include "platform/ui/ScriptedPrompts.h"
#include "support/LoopWait.h"
#include "vdtu/Form1.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QStringList>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>

// These match the window's default Edit9 and Edit10 texts, so a login with the default settings
// presents a DTU that SetUp has registered.
inline const QByteArray kDtuId = "bvgprs01";
inline const QByteArray kDtuPassword = "704918";

// What the center reports, one line per event, plus the data it received.
class CenterEvents : public NullEngineEvents {
public:
    // Only the status events land here, e.g. "Login bvgprs01 704918 <status>"; port data goes to
    // com1/com2 instead.
    QStringList lines;
    QList<QByteArray> com1;    // one entry per first-port packet
    QList<QByteArray> com2;

    void OnDTULogin(const QByteArray& id, const QByteArray& pwd, int status) override
    {
        // The two string arguments fill %1 and %2 in one call, and the chained .arg(status) then
        // fills %3 with the integer.
        lines << QString("Login %1 %2 %3").arg(QString::fromLatin1(id), QString::fromLatin1(pwd)).arg(status);
    }
    void OnDTULogout(const QByteArray& id) override { lines << "Logout " + QString::fromLatin1(id); }
    void OnDTUBeat(const QByteArray& id) override { lines << "Beat " + QString::fromLatin1(id); }
    void OnDTUAlarm(const QByteArray& id, int code) override
    {
        lines << QString("Alarm %1 %2").arg(QString::fromLatin1(id)).arg(code);
    }
    // The DTU id is dropped; only the bytes are kept, one list entry per callback.
    void OnDTUDataX(const QByteArray& id, const QByteArray& data) override { com1 << data; }
    void OnDTUDataX2(const QByteArray& id, const QByteArray& data) override { com2 << data; }
    void OnSysError(int code, const QString& message, const QByteArray& id) override
    {
        lines << QString("SysError %1 %2").arg(code).arg(message);
    }

    // Joins all first-port packets so a test can check the content without depending on how it was
    // split into packets.
    QByteArray allCom1() const
    {
        QByteArray all;
        for (const QByteArray& d : com1)
            all += d;
        return all;
    }
};

// Finds and drives the window's components by name.
struct FormDriver {
    TForm1* form = nullptr;

    template <typename T>
    T* w(const char* name) const
    {
        // findChild searches the whole widget tree, so a component placed inside a tab or group
        // box is still found by its objectName.
        T* found = form->findChild<T*>(QLatin1String(name));
        // EXPECT rather than ASSERT, since gtest's ASSERT macros only work in functions returning
        // void; the failure message names the missing component.
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    void click(const char* name) const { w<QAbstractButton>(name)->click(); }
    void setText(const char* name, const QString& text) const { w<QLineEdit>(name)->setText(text); }
    // ComboBox1 is editable, so any text can be set here, including one that TransportFromText
    // maps to no transport.
    void setProtocol(const QString& text) const { w<QComboBox>("ComboBox1")->setCurrentText(text); }
    QString memo1() const { return w<QPlainTextEdit>("Memo1")->toPlainText(); }
    QString memo2() const { return w<QPlainTextEdit>("Memo2")->toPlainText(); }
    QString panel() const { return w<QLabel>("StatusPanel")->text(); }
    bool enabled(const char* name) const { return w<QWidget>(name)->isEnabled(); }
    bool waitMemo1(const QString& text, int ms = 5000) const
    {
        // True as soon as Memo1 contains text; false if that has not happened within ms
        // milliseconds.
        return quoritest::waitUntil([&] { return memo1().contains(text); }, ms);
    }
};

// FormDriver's form pointer stays null until SetUp has created the window.
struct ControlFormFixture : ::testing::Test, FormDriver {
    TQuorilink control;
    CenterEvents events;
    ScriptedPrompts prompts;
    std::unique_ptr<ScopedPrompts> scoped;
    std::unique_ptr<TForm1> window;

    void SetUp() override
    {
        // The recorder is attached before Init so that no event from the service's start is
        // missed.
        control.setEvents(&events);
        ASSERT_EQ(control.Init(), 0);
        ASSERT_EQ(control.StartService(0), 0);
        // Without this registration the login is not accepted, and the window waits
        // LoginReplyWaitMs for an answer that never comes.
        ASSERT_EQ(engine().RegisterDTU(kDtuId, kDtuPassword), 0);
        // Installed before the window exists, so every message box the window opens, even during
        // construction, is answered from the script.
        scoped = std::make_unique<ScopedPrompts>(prompts);
        window = std::make_unique<TForm1>();
        form = window.get();
        // The window's center port becomes the port the running server actually reports, read from
        // the server rather than assumed.
        setText("Edit2", QString::number(servicePort()));
        setText("Edit7", QStringLiteral("0")); // the window's own UDP port: one the system picks
    }
    void TearDown() override
    {
        // The window goes first, while the scripted prompts and the service still exist, because
        // its destructor still aborts its socket and closes its port.
        window.reset();
        scoped.reset();
        control.DeInit();
        // Members are destroyed in reverse order, so events dies before control; detaching it
        // leaves control with no pointer to a destroyed recorder.
        control.setEvents(nullptr);
    }
    TDataCenter& engine() { return *control.engine(); }
    int servicePort() { return engine().SocketSet->Server->port(); }

    bool login(const QString& protocol)
    {
        setProtocol(protocol);
        click("btlogon");
        // IsLoggedIn reads the button states, so this waits until the center's login reply has
        // enabled the logged-in buttons.
        return quoritest::waitUntil([&] { return form->IsLoggedIn(); });
    }
    // The prompt texts, in the order the window showed them.
    QStringList messages() const
    {
        QStringList texts;
        for (const ScriptedPrompts::Shown& s : prompts.shown())
            texts << s.text;
        return texts;
    }
};
