#include "dialogs/remotecfg/TfrmRemoteCfg.h"

#include "dialogs/framework/CfgProtoA.h"
#include "dialogs/remotecfg/RemoteCfgTable.h"
#include "engine/RemoteDialogs.h"
#include "platform/codec/Cp936.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const DialogClasses::ConfigRegistration registration(
    ConfigDialogClass::TfrmRemoteCfg, [](TRemoteCOM& shared, const std::shared_ptr<RequestGate>& gate) {
        return std::make_unique<TfrmRemoteCfg>(shared, gate);
    });

} // namespace

ParamDialogSetup TfrmRemoteCfg::MakeSetup(TfrmRemoteCfg* self)
{
    ParamDialogSetup setup;
    setup.objectName = QStringLiteral("TfrmRemoteCfg");
    setup.caption = QStringLiteral("DTU远程设置 [Orig  Inside ActiveX]  ");
    setup.rows = RemoteCfgRows();
    // The QXL204 model reads with 21; the box is looked at before each step.
    setup.protocol = std::make_unique<CfgProtoAProtocol>([self] {
        return quint8(self->CKQXL204 && self->CKQXL204->isChecked() ? CfgProtoA::ReadParamsQxl204
                                                                     : CfgProtoA::ReadParams);
    });
    setup.readSteps = RemoteCfgReadSteps();
    setup.stopReadAtFailure = true;
    setup.readDoneLog = ParamDialogSetup::ReadDoneLog::WhenAdvanced;
    setup.closingFlag = true;
    setup.readButtonName = QStringLiteral("suiButton14");
    setup.writeButtonName = QStringLiteral("suiButton2");
    setup.statusPanelWidths = {0, 0, 100, 500, 50};
    return setup;
}

TfrmRemoteCfg::TfrmRemoteCfg(TRemoteCOM& shared, const std::shared_ptr<RequestGate>& gate)
    : RemoteConfigDialog(MakeSetup(this), shared, gate)
{
    CKQXL204 = new QCheckBox(QStringLiteral("QXL204"));
    CKQXL204->setObjectName(QStringLiteral("CKQXL204"));

    auto* sendGroup = new QGroupBox;
    Memo2 = new QPlainTextEdit(sendGroup);
    Memo2->setObjectName(QStringLiteral("Memo2"));
    Button1 = new QPushButton(QStringLiteral("发送数据"), sendGroup);
    Button1->setObjectName(QStringLiteral("Button1"));
    auto* sendLayout = new QVBoxLayout(sendGroup);
    sendLayout->addWidget(Memo2, 1);
    sendLayout->addWidget(Button1);
    sendGroup->setFixedWidth(260);
    connect(Button1, &QPushButton::clicked, this, [this] { Button1Click(); });

    ArrangeStandard(QStringLiteral("DTU参数设置"), {CKQXL204}, sendGroup);
    SetColumnWidths(200, 160, 420);
    resize(900, 720);
}

void TfrmRemoteCfg::Button1Click()
{
    // The raw send does not use the configuration channel, so it stays
    // usable while a request waits.
    QString text = Memo2->toPlainText();
    text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    SendUserData(Cp936::fromUnicode(text));
}
