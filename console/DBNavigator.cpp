/*
 * Lays out ten tool buttons in one row, each bound through a pointer to a member to one
 * RecordSetModel action. A click reads the model current at that moment, runs the action through
 * RunCommand and then recomputes which buttons are enabled. setModel also ties updateButtons to
 * the model's positionChanged and modelReset signals. Enablement comes only from whether the model
 * is active, its edit state, its current row and its row count.
 */
#include "console/DBNavigator.h"
#include "console/Messages.h"
#include "console/RecordSetModel.h"

#include <QHBoxLayout>
#include <QToolButton>

DBNavigator::DBNavigator(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(1);
    first_ = addButton("nbFirst", QStringLiteral("|◀"), QStringLiteral("第一条"), &RecordSetModel::first);
    prior_ = addButton("nbPrior", QStringLiteral("◀"), QStringLiteral("上一条"), &RecordSetModel::prior);
    next_ = addButton("nbNext", QStringLiteral("▶"), QStringLiteral("下一条"), &RecordSetModel::next);
    last_ = addButton("nbLast", QStringLiteral("▶|"), QStringLiteral("最后一条"), &RecordSetModel::last);
    insert_ = addButton("nbInsert", QStringLiteral("+"), QStringLiteral("插入"), &RecordSetModel::insert);
    delete_ = addButton("nbDelete", QStringLiteral("−"), QStringLiteral("删除"), &RecordSetModel::remove);
    edit_ = addButton("nbEdit", QStringLiteral("▲"), QStringLiteral("编辑"), &RecordSetModel::edit);
    post_ = addButton("nbPost", QStringLiteral("✔"), QStringLiteral("保存"), &RecordSetModel::post);
    cancel_ = addButton("nbCancel", QStringLiteral("✘"), QStringLiteral("取消"), &RecordSetModel::cancel);
    refresh_ = addButton("nbRefresh", QStringLiteral("↻"), QStringLiteral("刷新"), &RecordSetModel::refresh);
    // The order of this list is the order the buttons appear in the row.
    for (QToolButton* b : {first_, prior_, next_, last_, insert_, delete_, edit_, post_, cancel_, refresh_})
        row->addWidget(b);
    // The stretch takes the spare width, so the buttons stay packed at the left.
    row->addStretch(1);
    // No model is set yet, so active is false and every button starts disabled.
    updateButtons();
}

QToolButton* DBNavigator::addButton(const char* name, const QString& glyph, const QString& hint,
                                    void (RecordSetModel::*action)())
{
    auto* button = new QToolButton(this);
    button->setObjectName(QLatin1String(name));
    button->setText(glyph);
    button->setToolTip(hint);
    button->setFocusPolicy(Qt::StrongFocus);
    button->setMinimumWidth(28);
    // The lambda captures the action, not the model, so a model set later by setModel is the one
    // the button acts on.
    connect(button, &QToolButton::clicked, this, [this, action] {
        // Copied into a local so the inner command captures the model pointer rather than the
        // widget.
        RecordSetModel* model = model_;
        if (!model)
            return;
        RunCommand([model, action] { (model->*action)(); }, this);
        // The model is read again once the command returns, so its new state is reflected even
        // when no signal fired.
        updateButtons();
    });
    return button;
}

void DBNavigator::setModel(RecordSetModel* model)
{
    model_ = model;
    connect(model, &RecordSetModel::positionChanged, this, [this] { updateButtons(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { updateButtons(); });
    updateButtons();
}

void DBNavigator::updateButtons()
{
    const bool active = model_ && model_->isActive();
    const bool editing = active
        && (model_->state() == RecordSetModel::State::Edit || model_->state() == RecordSetModel::State::Insert);
    // With no model, or an inactive one, the row is -1 and the count is 0, so every test below
    // fails.
    const int row = active ? model_->currentRow() : -1;
    const int rows = active ? model_->rowCount() : 0;
    first_->setEnabled(active && row > 0);
    prior_->setEnabled(active && row > 0);
    // Traced with 5 rows: at row 0, first and prior are off and next and last are on; at row 4 it
    // is the reverse. With 1 row at row 0, 0 < 0 fails and all four are off. The row >= 0 test
    // covers the case where there is no current row.
    next_->setEnabled(active && row >= 0 && row < rows - 1);
    last_->setEnabled(active && row >= 0 && row < rows - 1);
    insert_->setEnabled(active);
    delete_->setEnabled(active && rows > 0);
    edit_->setEnabled(active && !editing && rows > 0);
    // Post and cancel depend only on Edit or Insert state, because editing already requires an
    // active model.
    post_->setEnabled(editing);
    cancel_->setEnabled(editing);
    refresh_->setEnabled(active);
}
