/*
 * Builds a status bar of fixed-width label panels and gets or sets their texts by index. An index
 * outside the panels reads as empty and sets nothing.
 */
#include "dialogs/framework/PanelStatusBar.h"

#include <QLabel>

PanelStatusBar::PanelStatusBar(const QList<int>& widths, const QStringList& texts, QWidget* parent)
    : QStatusBar(parent)
{
    setSizeGripEnabled(false);
    for (qsizetype i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(i < texts.size() ? texts[i] : QString(), this);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        // A panel with a width of 0 or less is hidden but still added, so the panel indices keep
        // following the widths list.
        if (widths[i] <= 0)
            panel->hide();
        else
            panel->setFixedWidth(widths[i]);
        addWidget(panel);
        panels_ << panel;
    }
}

QString PanelStatusBar::panelText(int index) const
{
    return index >= 0 && index < panels_.size() ? panels_[index]->text() : QString();
}

void PanelStatusBar::setPanelText(int index, const QString& text)
{
    if (index >= 0 && index < panels_.size())
        panels_[index]->setText(text);
}
