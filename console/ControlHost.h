#pragma once
#include "engine/automation/IQuorilink.h"

#include "platform/com/ComPtr.h"
#include "platform/com/ConnectionPoint.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <stdexcept>

class ControlEvents;
class ControlEventSink;

// A call of the control whose status reported a failure, raised in the
// console with the control's error text.
class ControlCallError : public std::runtime_error {
public:
    ControlCallError(qcom::HRESULT status, const QString& text)
        : std::runtime_error(text.toStdString()), status_(status)
    {
    }
    qcom::HRESULT status() const { return status_; }

private:
    qcom::HRESULT status_;
};

// What GetDTUInfo hands back.
struct DtuInfo {
    int value = -1; // 0 registered, -1 not
    QString phoneNo;
    QString protocol;
    QString peerAddress;
    int peerPort = 0;
    QString ownAddress;
    int ownPort = 0;
    QString logonTime;
    QString updateTime;
    int status = 0; // 2 online
    int sendCount = 0;
    int readCount = 0;
};

// The console's hold on its control `Quorilink1`: created by class
// identifier through the COM-like runtime (the class must be registered),
// called through its method table like any outside host, its events
// delivered to ControlEvents through the connection point. Each method
// returns the control's value; a failed call status is raised as
// ControlCallError. Payloads travel in data format 0: byte i of a payload is
// byte i of a wide string's memory. GUI thread.
class ControlHost {
public:
    using ErrorReporter = std::function<void(const QString& text)>;

    // Creates the control and connects the sink; raises ControlCallError
    // when either fails. `onHandlerError` receives the text of an exception
    // that a handler let out.
    ControlHost(ControlEvents& handlers, ErrorReporter onHandlerError);
    ~ControlHost();
    ControlHost(const ControlHost&) = delete;
    ControlHost& operator=(const ControlHost&) = delete;

    int Init();
    void SetDataFormat(int format);
    int DeleteAllDTU();
    int AddDTU(const QString& id, const QString& password);
    int DeleteDTU(const QString& id);
    int StartService(int port);
    int StopService();
    int CloseDTU(const QString& id, int cmd);
    int CloseAllDTU(int cmd);
    int GetDTUCount();
    QString GetDTUIDByPos(int pos);
    DtuInfo GetDTUInfo(const QString& id);
    QString GetVersion();
    int GetLastError();

    // ReadData with a zeroed string of `roomChars` characters: the whole
    // memory of the string afterwards (the payload is its first bytes).
    QByteArray ReadData(const QString& id, int roomChars, int dataLen);
    int SendData(const QString& id, const QByteArray& payload);
    int SendData2(const QString& id, const QByteArray& payload);
    int SetUserInfo(const QString& id, int infoType, const QByteArray& bytes);
    int EXPIO(const QString& id, int operMode, int operMap, int ioData);
    int PingDTU(const QString& id, int timeOut);
    int RemoteSend(const QString& id, const QByteArray& payload, int remoteType);
    int GetADValue(const QString& id, int channel);
    void RemoteCfg(const QString& id);
    void RemoteUpgrade(const QString& id);

    // The control's interface, for callers that need a method not wrapped here.
    IQuorilink* control() const { return control_.get(); }

private:
    qcom::ComPtr<IQuorilink> control_;
    qcom::ComPtr<qcom::IConnectionPoint> events_;
    qcom::ComPtr<ControlEventSink> sink_;
    uint32_t cookie_ = 0;
};
