#pragma once
#include <QList>
#include <QStatusBar>
#include <QStringList>

class QLabel;

// A status bar made of fixed panels, each a label of a given width (width
// 0: the panel takes no room). The panels are the bar's only labels, in
// order, so a reader finds their texts by walking its children.
class PanelStatusBar : public QStatusBar {
public:
    PanelStatusBar(const QList<int>& widths, const QStringList& texts, QWidget* parent = nullptr);

    int panelCount() const { return int(panels_.size()); }
    QString panelText(int index) const;
    void setPanelText(int index, const QString& text);

private:
    QList<QLabel*> panels_;
};
