#pragma once
#include <QString>

// The events of the control that the console reacts to, as its event sink
// delivers them (arguments in the event interface's order, wide texts as
// QString). Each runs in the GUI thread, synchronously inside the control's
// firing; a handler may call the control. An exception thrown by a handler
// ends that handler and is reported as the application's error message.
class ControlEvents {
public:
    virtual ~ControlEvents() = default;

    virtual void Quorilink1DTULogin(const QString& id, const QString& password, int status) = 0;
    virtual void Quorilink1DTUData(const QString& id, int dataLen) = 0;
    virtual void Quorilink1DTUBeat(const QString& id) = 0;
    virtual void Quorilink1DTUDisconnect(const QString& id) = 0;
    virtual void Quorilink1DTULogout(const QString& id) = 0;
    virtual void Quorilink1SysError(int errorCode, const QString& message, const QString& id) = 0;
    virtual void Quorilink1DTUAlarm(const QString& id, int alarmCode) = 0;
    virtual void Quorilink1EXPComCtr(const QString& id, int status) = 0;
    virtual void Quorilink1EXPComData(const QString& id, int comId, int dataLen, const QString& data) = 0;
    virtual void Quorilink1EXPIO(const QString& id, int operMode, int operMap, int ioData) = 0;
    virtual void Quorilink1ADValue(const QString& id, int channel, int intValue, double voltage, double current) = 0;
    virtual void Quorilink1DIAlarm(const QString& id, int channel, int level, const QString& time) = 0;
    virtual void Quorilink1PingResult(const QString& id, int result) = 0;
};
