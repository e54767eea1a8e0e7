/*
 * Holds the DTU list as a Qt table model. Each row keeps a caption, 18 sub-item strings, a state
 * and an image; column 0 shows the caption and column c shows sub-item c − 1. Writers find a row
 * with rowOf or get one from appendRow, then change it through the setters. Each setter emits
 * dataChanged for its one cell, and only when the value differs. The decoration of column 0 is a
 * 32 by 16 pixmap painted on first use, with the state dot on the left half and the image on the
 * right, and it is cached per state and image pair in icons_.
 */
#include "console/DtuListModel.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace {

constexpr int kIconSize = 16;

// ImageList1: offline grey, online green.
void paintState(QPainter& p, int state)
{
    p.setPen(QPen(QColor(60, 60, 60), 1));
    // Any state other than Online, not just Offline, gets the grey fill.
    p.setBrush(state == DtuListModel::Online ? QColor(40, 170, 60) : QColor(170, 170, 170));
    p.drawEllipse(QRectF(2.5, 2.5, 11, 11));
}

// ImageList2: idle, data received, data sent, heartbeat.
void paintImage(QPainter& p, int image)
{
    // Moves the origin to the right half of the 32-pixel-wide pixmap, so the image sits beside the
    // state dot drawn at x 2.5 to 13.5.
    p.translate(kIconSize, 0);
    switch (image) {
    case DtuListModel::Idle:
        p.setPen(QPen(QColor(90, 90, 90), 1));
        p.setBrush(Qt::white);
        p.drawRect(QRectF(3.5, 3.5, 9, 9));
        break;
    case DtuListModel::DataReceived:
    case DtuListModel::DataSent: {
        // An arrow down for what came in, up for what went out.
        const bool down = image == DtuListModel::DataReceived;
        QPainterPath arrow;
        if (down) {
            arrow.moveTo(8, 14); arrow.lineTo(2, 7); arrow.lineTo(6, 7); arrow.lineTo(6, 2);
            arrow.lineTo(10, 2); arrow.lineTo(10, 7); arrow.lineTo(14, 7);
        } else {
            arrow.moveTo(8, 2); arrow.lineTo(14, 9); arrow.lineTo(10, 9); arrow.lineTo(10, 14);
            arrow.lineTo(6, 14); arrow.lineTo(6, 9); arrow.lineTo(2, 9);
        }
        arrow.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(down ? QColor(30, 100, 210) : QColor(230, 130, 20));
        p.drawPath(arrow);
        break;
    }
    case DtuListModel::Heartbeat: {
        QPainterPath heart;
        heart.moveTo(8, 14);
        heart.cubicTo(1, 9, 1, 3, 5, 3);
        heart.cubicTo(7, 3, 8, 5, 8, 6);
        heart.cubicTo(8, 5, 9, 3, 11, 3);
        heart.cubicTo(15, 3, 15, 9, 8, 14);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(210, 40, 50));
        p.drawPath(heart);
        break;
    }
    // An unknown image value draws nothing, leaving the right half transparent.
    default: break;
    }
}

} // namespace

// Function-local static: the list is built once, on first call, and shared by the model's header
// and the view's setup.
const QStringList& DtuListModel::columnCaptions()
{
    static const QStringList captions{
        QStringLiteral("DTUID"),        QStringLiteral("电话号码"),       QStringLiteral("通信协议"),
        QStringLiteral("移动内网IP"),   QStringLiteral("移动内网端口"),   QStringLiteral("外网IP地址"),
        QStringLiteral("外网端口"),     QStringLiteral("最新登陆时间"),   QStringLiteral("最新心跳时间"),
        QStringLiteral("发送包个数"),   QStringLiteral("接收包个数"),     QStringLiteral("寄存器地址"),
        QStringLiteral("当前状态"),     QStringLiteral("通信失败次数"),   QStringLiteral("压力(Mpa)"),
        QStringLiteral("温度(°C)"),     QStringLiteral("水表度数(立方米)"), QStringLiteral("瞬时流量(立方米/小时)"),
        QStringLiteral("设备安装地址"),
    };
    return captions;
}

const QList<int>& DtuListModel::columnWidths()
{
    // Nineteen widths, one per caption and per model column (SubItemCount + 1), matched by index;
    // DtuListView hides the 0 entries and keeps the 1 entries as hairlines.
    static const QList<int> widths{90, 80, 60, 0, 0, 1, 1, 110, 110, 0, 95, 0, 0, 0, 80, 80, 120, 150, 150};
    return widths;
}

DtuListModel::DtuListModel(QObject* parent) : QAbstractTableModel(parent) {}

int DtuListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: only the invisible root has rows.
    return parent.isValid() ? 0 : int(rows_.size());
}

int DtuListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : SubItemCount + 1;
}

QVariant DtuListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    if (role == Qt::DisplayRole)
        return index.column() == 0 ? row.caption : row.subItems[index.column() - 1];
    if (role == Qt::DecorationRole && index.column() == 0)
        return iconFor(row.state, row.image);
    return {};
}

QVariant DtuListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // Sections beyond the 19 captions, vertical headers and other roles get an empty QVariant, so
    // the view falls back to its default.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < columnCaptions().size())
        return columnCaptions()[section];
    return {};
}

void DtuListModel::clear()
{
    // A reset, not a removal of rows, tells every attached view and the shared selection to drop
    // their indexes at once; icons_ is kept, as its entries depend only on state and image.
    beginResetModel();
    rows_.clear();
    endResetModel();
}

int DtuListModel::appendRow(const QString& caption)
{
    const int row = int(rows_.size());
    beginInsertRows({}, row, row);
    Row r;
    r.caption = caption;
    for (int i = 0; i < SubItemCount; ++i)
        r.subItems.append(QString());
    rows_.append(r);
    endInsertRows();
    return row;
}

// A linear scan in list order; with duplicate captions the first one wins.
int DtuListModel::rowOf(const QString& caption) const
{
    for (int i = 0; i < rows_.size(); ++i)
        if (rows_[i].caption == caption)
            return i;
    return -1;
}

void DtuListModel::setSubItem(int row, int n, const QString& text)
{
    // Row and n must be in range: the list is indexed without checks. An unchanged text returns
    // early, so repeated equal updates emit no dataChanged and cause no repaint.
    if (rows_[row].subItems[n] == text)
        return;
    rows_[row].subItems[n] = text;
    changed(row, n + 1);
}

void DtuListModel::setStateIcon(int row, int state)
{
    if (rows_[row].state == state)
        return;
    rows_[row].state = state;
    // The state and the image are both drawn in column 0's decoration, so both setters signal
    // column 0.
    changed(row, 0);
}

void DtuListModel::setImage(int row, int image)
{
    if (rows_[row].image == image)
        return;
    rows_[row].image = image;
    changed(row, 0);
}

void DtuListModel::changed(int row, int column)
{
    const QModelIndex i = index(row, column);
    emit dataChanged(i, i);
}

QIcon DtuListModel::iconFor(int state, int image) const
{
    // Ten combinations at most: drawn once each.
    const int key = state * 16 + (image + 1);
    auto it = icons_.find(key);
    if (it != icons_.end())
        return *it;
    QPixmap pixmap(kIconSize * 2, kIconSize);
    pixmap.fill(Qt::transparent);
    {
        // The painter lives in this block so that it finishes painting before the pixmap is turned
        // into an icon.
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        paintState(p, state);
        if (image != NoImage)
            paintImage(p, image);
    }
    // QHash::insert returns an iterator to the stored icon, which is returned by value.
    return *icons_.insert(key, QIcon(pixmap));
}
