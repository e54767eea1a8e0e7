// The main window's DTU list: filling it from the control and the DTU
// management commands.
#include "console/ControlHost.h"
#include "console/DM1.h"
#include "console/DtuListModel.h"
#include "console/DtuListView.h"
#include "console/Messages.h"
#include "console/TfrmMain.h"
#include "console/adddtu.h"

#include "platform/codec/Cp936.h"

namespace {

// The GetDTUInfo status this list shows as online; any other status is shown offline.
constexpr int kOnlineStatus = 2;
constexpr int kAddressInfo = 0; // SetUserInfo type of the installation address

} // namespace

void TfrmMain::RefreshDtuRow(const QString& id)
{
    DtuListModel& list = listView1_->model();
    const int row = list.rowOf(id);
    // IDs without a row in the list are ignored.
    if (row < 0)
        return;
    const DtuInfo info = Quorilink1().GetDTUInfo(id);
    if (info.status == kOnlineStatus) {
        list.setStateIcon(row, DtuListModel::Online);
        list.setImage(row, DtuListModel::Idle);
        list.setSubItem(row, DtuListModel::PhoneNo, info.phoneNo);
        list.setSubItem(row, DtuListModel::Protocol, info.protocol);
        list.setSubItem(row, DtuListModel::OwnAddress, info.ownAddress);
        list.setSubItem(row, DtuListModel::OwnPort, QString::number(info.ownPort));
        list.setSubItem(row, DtuListModel::PeerAddress, info.peerAddress);
        list.setSubItem(row, DtuListModel::PeerPort, QString::number(info.peerPort));
        list.setSubItem(row, DtuListModel::LogonTime, info.logonTime);
        list.setSubItem(row, DtuListModel::UpdateTime, info.updateTime);
        return;
    }
    // Offline: the link's columns and the two counters go; the decoded
    // values and the address stay.
    list.setStateIcon(row, DtuListModel::Offline);
    list.setImage(row, DtuListModel::NoImage);
    // Clears every column whose index lies between PhoneNo and ReceivedCount, so it relies on
    // those columns being contiguous in that order.
    for (int n = DtuListModel::PhoneNo; n <= DtuListModel::ReceivedCount; ++n)
        list.setSubItem(row, n, QString());
}

void TfrmMain::MarkDtuOffline(const QString& id)
{
    // The database write comes first, then the OPC line is queued and the row is refreshed from
    // the control.
    TryDatabaseStep([&] { dm_.setOnline(id, QStringLiteral("0")); });
    QueueOpcLine(id + QStringLiteral(".OnLine=0"));
    RefreshDtuRow(id);
}

void TfrmMain::CloseDtus(const QStringList& ids, const std::function<void()>& close)
{
    if (close) {
        // A given close callback replaces the per-ID CloseDTU calls.
        close();
    } else {
        for (const QString& id : ids)
            Quorilink1().CloseDTU(id, 0);
    }
    // A TCP DTU's disconnect has refreshed its row already.
    DtuListModel& list = listView1_->model();
    for (const QString& id : ids) {
        const int row = list.rowOf(id);
        // Only rows still shown online while the control reports them not online are marked
        // offline, so rows that were already refreshed are not written twice.
        if (row >= 0 && list.stateIcon(row) == DtuListModel::Online
            && Quorilink1().GetDTUInfo(id).status != kOnlineStatus)
            MarkDtuOffline(id);
    }
}

QStringList TfrmMain::RegisteredDtuIds()
{
    QStringList ids;
    const int count = Quorilink1().GetDTUCount();
    for (int pos = 0; pos < count; ++pos)
        ids.append(Quorilink1().GetDTUIDByPos(pos));
    return ids;
}

void TfrmMain::RebuildDtuList()
{
    DtuListModel& list = listView1_->model();
    list.clear();
    for (const QString& id : RegisteredDtuIds()) {
        const int row = list.appendRow(id);
        RefreshDtuRow(id);
        const QStringList addresses = dm_.addressesOf(id);
        // The address column is filled only when exactly one row has the ID.
        if (addresses.size() == 1)
            list.setSubItem(row, DtuListModel::Address, addresses.first());
        // The control receives the first address, or an empty one when there is none, since
        // value(0) gives an empty string on an empty list.
        Quorilink1().SetUserInfo(id, kAddressInfo, Cp936::fromUnicode(addresses.value(0)));
    }
}

bool TfrmMain::ListHasCaption(const QString& id) const
{
    return listView1_->model().rowOf(id) >= 0;
}

void TfrmMain::DTU2Click()
{
    // Adding stops at MaxDtuCount registered DTUs, or when there is no add dialog.
    if (Quorilink1().GetDTUCount() >= MaxDtuCount || !frmAddDTU_)
        return;
    frmAddDTU_->exec();
}

void TfrmMain::DTU3Click()
{
    const QList<int> rows = listView1_->selectedRows();
    if (rows.isEmpty())
        ShowMessage(QStringLiteral("请先选中要删除的DTU"), this);
    QStringList ids;
    for (int row : rows)
        ids.append(listView1_->model().caption(row));
    for (const QString& id : ids) {
        // The database row is deleted before the control's registration. If deleteRtu throws, the
        // control keeps that DTU and the IDs after it.
        dm_.deleteRtu(id);
        Quorilink1().DeleteDTU(id);
    }
    RebuildDtuList();
}

void TfrmMain::DTU4Click()
{
    const QList<int> rows = listView1_->selectedRows();
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral("请先选中要关闭的DTU"), this);
        return;
    }
    QStringList ids;
    for (int row : rows)
        ids.append(listView1_->model().caption(row));
    CloseDtus(ids);
    // The list is rebuilt from the control, so it shows the state after closing.
    RebuildDtuList();
}

void TfrmMain::DTU5Click()
{
    QStringList ids;
    for (int row = 0; row < listView1_->model().rowCount(); ++row)
        ids.append(listView1_->model().caption(row));
    CloseDtus(ids);
    RebuildDtuList();
}

void TfrmMain::N7Click()
{
    DtuListModel& list = listView1_->model();
    for (int row : listView1_->selectedRows()) {
        // Only the displayed counters are reset; nothing is sent to the control.
        list.setSubItem(row, DtuListModel::SentCount, QStringLiteral("0"));
        list.setSubItem(row, DtuListModel::ReceivedCount, QStringLiteral("0"));
    }
}

void TfrmMain::N1Click() {}

void TfrmMain::N2Click()
{
    listView1_->showSmallIcons();
}

void TfrmMain::N9Click()
{
    const QList<int> rows = listView1_->selectedRows();
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral("请先选中要配置的DTU"), this);
        return;
    }
    // With several rows selected, only the first one is configured.
    Quorilink1().RemoteCfg(listView1_->model().caption(rows.first()));
}

void TfrmMain::DTU7Click()
{
    const QList<int> rows = listView1_->selectedRows();
    if (rows.isEmpty()) {
        ShowMessage(QStringLiteral("请先选中要升级的DTU"), this);
        return;
    }
    Quorilink1().RemoteUpgrade(listView1_->model().caption(rows.first()));
}
