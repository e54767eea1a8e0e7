#include "dialogs/remotecfgRM/TfrmRemoteCfgRM.h"

#include "dialogs/remotecfgRM/RemoteCfgRMTable.h"
#include "engine/RemoteDialogs.h"

#include <QCheckBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

const DialogClasses::ConfigRegistration registration(
    ConfigDialogClass::TfrmRemoteCfgRM, [](TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel) {
        return std::make_unique<TfrmRemoteCfgRM>(shared, channel);
    });

// The grid's text: a font whose lines are 20 pixels high.
constexpr int kGridLineHeight = 20;

QFont FontOfLineHeight(QFont font, int height)
{
    font.setPixelSize(height);
    const int line = QFontMetrics(font).height();
    if (line > 0)
        font.setPixelSize(qMax(1, height * height / line));
    return font;
}

} // namespace

ParamDialogSetup TfrmRemoteCfgRM::MakeSetup()
{
    ParamDialogSetup setup;
    setup.objectName = QStringLiteral("TfrmRemoteCfgRM");
    setup.caption = QStringLiteral("DTU远程设置（Inside ActiveX）");
    setup.rows = RemoteCfgRMRows();
    setup.protocol = std::make_unique<CfgProtoBProtocol>(CfgProtoB::AckRule::WholeWord);
    setup.readSteps = RemoteCfgRMReadSteps();
    // A failed basic read does not keep the ★ read from being asked, and
    // the read still ends with its done text; failures stay in the log.
    setup.stopReadAtFailure = false;
    setup.readDoneAfterFailure = true;
    setup.readDoneLog = ParamDialogSetup::ReadDoneLog::WhenAdvanced;
    setup.replyMonitor = true;
    setup.statusPanelWidths = {0, 0, 100, 300, 50};
    setup.statusPanelTexts = {QStringLiteral("串口状态："), QStringLiteral("串口未打开"), QStringLiteral("操作结果："),
                              QString(), QString()};
    return setup;
}

TfrmRemoteCfgRM::TfrmRemoteCfgRM(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel)
    : RemoteConfigDialog(MakeSetup(), shared, channel)
{
    // The group "DTU信息" holds the label and both buttons.
    auto* infoLayout = new QHBoxLayout(InfoGroup);
    infoLayout->addWidget(lbDTUInfo);
    infoLayout->addSpacing(40);
    infoLayout->addWidget(ReadButton);
    infoLayout->addWidget(WriteButton);
    ArrangeSheet(QStringLiteral("DTU参数设置"), {InfoGroup});
    // This dialog has no frame-log switch.
    CheckBox1->hide();

    ListView1->setFont(FontOfLineHeight(ListView1->font(), kGridLineHeight));
    ListView1->verticalHeader()->setDefaultSectionSize(ListView1->fontMetrics().height() + 8);
    SetColumnWidths(220, 200, 350);
    resize(980, 700);
}

void TfrmRemoteCfgRM::LogHostRequest(const QByteArray& request)
{
    AppendLog(RequestLogText(request));
}
