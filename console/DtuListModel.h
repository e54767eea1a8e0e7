#pragma once
#include <QAbstractTableModel>
#include <QHash>
#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>

// The rows of the DTU list: a caption (the DTU ID) and 18 sub-items, sub-
// item n standing in column n + 1, with a state icon (0 offline, 1 online)
// and an image (0 idle, 1 data received, 2 data sent, 3 heartbeat, or
// none). Column 0 shows both pictures side by side. GUI thread.
class DtuListModel : public QAbstractTableModel {
public:
    static constexpr int SubItemCount = 18;
    static constexpr int NoImage = -1;

    enum SubItem {
        PhoneNo = 0,
        Protocol = 1,
        OwnAddress = 2,
        OwnPort = 3,
        PeerAddress = 4,
        PeerPort = 5,
        LogonTime = 6,
        UpdateTime = 7,
        SentCount = 8,
        ReceivedCount = 9,
        Pressure = 13,
        Temperature = 14,
        MeterTotal = 15,
        FlowRate = 16,
        Address = 17,
    };
    enum StateIcon { Offline = 0, Online = 1 };
    enum Image { Idle = 0, DataReceived = 1, DataSent = 2, Heartbeat = 3 };

    // Column captions and widths of the report view (a width of 0 hides).
    static const QStringList& columnCaptions();
    static const QList<int>& columnWidths();

    explicit DtuListModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    void clear();
    // A new last row: state icon 0, no image, 18 empty sub-items.
    int appendRow(const QString& caption);
    // The first row with exactly this caption, or -1.
    int rowOf(const QString& caption) const;

    QString caption(int row) const { return rows_[row].caption; }
    QString subItem(int row, int n) const { return rows_[row].subItems[n]; }
    void setSubItem(int row, int n, const QString& text);
    int stateIcon(int row) const { return rows_[row].state; }
    void setStateIcon(int row, int state);
    int image(int row) const { return rows_[row].image; }
    void setImage(int row, int image);

private:
    struct Row {
        QString caption;
        QStringList subItems;
        int state = Offline;
        int image = NoImage;
    };
    void changed(int row, int column);
    QIcon iconFor(int state, int image) const;

    QList<Row> rows_;
    mutable QHash<int, QIcon> icons_;
};
