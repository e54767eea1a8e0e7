// Where a parameter dialog's components lie: the standard arrangement and
// the parameter sheet the broadcast-device dialog and the serial tool share.
#include "dialogs/framework/ParamDialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace {
enum Column { ColCaption = 0, ColName = 1, ColValue = 2, ColDescription = 3 };
}

// ------------------------------------------------------------------ layout

void ParamDialog::SetColumnWidths(int name, int value, int description)
{
    // The caption column is not sized here and keeps its own width.
    ListView1->setColumnWidth(ColName, name);
    ListView1->setColumnWidth(ColValue, value);
    ListView1->setColumnWidth(ColDescription, description);
}

// Puts the info group, the label with its editors, and the read and write buttons side by side in
// Panel1, then places the page and the log panel around it.
void ParamDialog::ArrangeStandard(const QString& pageTitle, const QList<QWidget*>& infoExtras, QWidget* bottomExtra)
{
    auto* infoLayout = new QVBoxLayout(InfoGroup);
    infoLayout->addWidget(lbDTUInfo);
    for (QWidget* w : infoExtras)
        infoLayout->addWidget(w);

    auto* editorColumn = new QVBoxLayout;
    editorColumn->addWidget(GLabel);
    editorColumn->addWidget(GEdit);
    editorColumn->addWidget(GComboBox);
    editorColumn->addStretch();
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(ReadButton);
    buttons->addWidget(WriteButton);
    buttons->addStretch();
    auto* panelLayout = new QHBoxLayout(Panel1);
    panelLayout->addWidget(InfoGroup);
    // Only the editor column takes the panel's extra width.
    panelLayout->addLayout(editorColumn, 1);
    panelLayout->addLayout(buttons);
    GEdit->setMinimumWidth(320);
    GComboBox->setMinimumWidth(320);

    PlacePages(pageTitle, bottomExtra);
}

// Puts Panel1 above the grid on a single tab whose title sits at the bottom edge, with the log
// panel under the tabs; the tab widget is returned, and ArrangeSheet passes it on to its caller.
QTabWidget* ParamDialog::PlacePages(const QString& pageTitle, QWidget* bottomExtra)
{
    auto* page = new QWidget;
    auto* pageLayout = new QVBoxLayout(page);
    pageLayout->addWidget(Panel1);
    // Only the grid takes the page's extra height.
    pageLayout->addWidget(ListView1, 1);
    auto* pages = new QTabWidget;
    pages->setTabPosition(QTabWidget::South);
    pages->addTab(page, pageTitle);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->addWidget(pages, 1);
    layout->addWidget(BuildLogPanel(bottomExtra));
    setCentralWidget(central);
    return pages;
}

// MaskEdit3 sits above Memo1, a caller's extra widget (if any) at the right, and the whole panel
// keeps a fixed height of 150 whatever the window's size.
QWidget* ParamDialog::BuildLogPanel(QWidget* extra)
{
    auto* logColumn = new QVBoxLayout;
    logColumn->addWidget(MaskEdit3);
    logColumn->addWidget(Memo1, 1);
    auto* bottom = new QWidget;
    bottom->setObjectName(QStringLiteral("BottomPanel"));
    auto* bottomLayout = new QHBoxLayout(bottom);
    bottomLayout->setContentsMargins(0, 0, 0, 0);
    bottomLayout->addLayout(logColumn, 1);
    if (extra)
        bottomLayout->addWidget(extra);
    bottom->setFixedHeight(150);
    // Kept so CheckBox1Click can show or hide this panel.
    logPanel_ = bottom;
    return bottom;
}

// The caller's parts lead the panel from the left, and the stretch pushes the check box and
// buttons to its right end.
QTabWidget* ParamDialog::ArrangeSheet(const QString& pageTitle, const QList<QWidget*>& panelExtras)
{
    auto* panelLayout = new QHBoxLayout(Panel1);
    for (QWidget* w : panelExtras)
        panelLayout->addWidget(w);
    panelLayout->addStretch(1);
    // A check box that a caller has moved into one of its parts stays there.
    if (CheckBox1->parentWidget() == Panel1)
        panelLayout->addWidget(CheckBox1);
    // Shown in any case, wherever it now lies.
    CheckBox1->show();
    // The read and write buttons too, unless a caller has put them in one
    // of its panel parts.
    for (QPushButton* button : {ReadButton, WriteButton})
        if (button->parentWidget() == Panel1)
            panelLayout->addWidget(button);
    // The row's name shows in the grid itself.
    GLabel->hide();

    // The editors lie over the grid, hidden until a row is chosen.
    inlineEditors_ = true;
    QFont small = GEdit->font();
    small.setPointSize(8);
    for (QWidget* editor : {static_cast<QWidget*>(GEdit), static_cast<QWidget*>(GComboBox)}) {
        // Parented to the viewport, the editors share its coordinates, the ones Timer2Timer takes
        // from columnViewportPosition and rowViewportPosition.
        editor->setParent(ListView1->viewport());
        editor->setFont(small);
        // The minimum width is dropped so an editor can shrink to the value column.
        editor->setMinimumWidth(0);
        editor->hide();
    }
    // Timer2 is started only in this arrangement.
    Timer2->start();

    // No extra widget beside the log.
    return PlacePages(pageTitle, nullptr);
}

// PrepareEditor also calls this when a row is chosen, so the editor is placed at once; nothing
// moves in the standard arrangement or without a selection.
void ParamDialog::Timer2Timer()
{
    const int row = SelectedRow();
    if (!inlineEditors_ || row < 0)
        return;
    // Over the value column of the row, wherever the grid has scrolled to.
    const QRect cell(ListView1->columnViewportPosition(ColValue), ListView1->rowViewportPosition(row),
                     ListView1->columnWidth(ColValue), ListView1->rowHeight(row));
    // Both editors get the same rect, and only the one shown is seen: a value column at x 200 and
    // 150 wide, over a row at y 40 and 20 high, gives a 150 by 20 rect at 200, 40.
    GEdit->setGeometry(cell);
    GComboBox->setGeometry(cell);
}

void ParamDialog::CheckBox1Click()
{
    // logPanel_ stays null until BuildLogPanel runs.
    if (logPanel_)
        logPanel_->setVisible(CheckBox1->isChecked());
}

