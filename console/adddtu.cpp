/*
 * Builds the modal add dialog and checks each entry before storing it. The id and the password
 * must each be exactly DtuIdLength and DtuPasswordLength long as ByteLength counts them, and the
 * id must not already caption a list entry. An accepted entry goes to the control only while its
 * DTU count is below TfrmMain::MaxDtuCount, but it is always appended to the database. The fields
 * are then cleared and the main window's list rebuilt, so the dialog stays open for the next
 * entry.
 */
#include "console/adddtu.h"
#include "console/ControlHost.h"
#include "console/DM1.h"
#include "console/DtuIdLength.h"
#include "console/Messages.h"
#include "console/TfrmMain.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TfrmAddDTU::TfrmAddDTU(TfrmMain& main)
    : QDialog(&main, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint), main_(main)
{
    setObjectName(QStringLiteral("frmAddDTU"));
    setWindowTitle(QStringLiteral("新增DTU"));
    setModal(true);
    setAutoFillBackground(true);
    QPalette cream = palette();
    cream.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));
    setPalette(cream);

    auto* grid = new QGridLayout(this);
    auto* label1 = new QLabel(QStringLiteral("DTUID   "), this);
    label1->setObjectName(QStringLiteral("Label1"));
    edit1_ = new QLineEdit(this);
    edit1_->setObjectName(QStringLiteral("Edit1"));
    // setMaxLength caps typing in characters, while suiButton1Click checks ByteLength, so a field
    // that fits here can still be refused on "新增".
    edit1_->setMaxLength(DtuIdLength);
    auto* label2 = new QLabel(QStringLiteral("登录密码  "), this);
    label2->setObjectName(QStringLiteral("Label2"));
    edit2_ = new QLineEdit(this);
    edit2_->setObjectName(QStringLiteral("Edit2"));
    edit2_->setMaxLength(DtuPasswordLength);
    grid->addWidget(label1, 0, 0);
    grid->addWidget(edit1_, 0, 1);
    grid->addWidget(label2, 1, 0);
    grid->addWidget(edit2_, 1, 1);

    auto* buttons = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("新增"), this);
    add->setObjectName(QStringLiteral("suiButton1"));
    // Neither button is auto-default, so Enter in a field presses neither one; an entry is only
    // stored by a click.
    add->setAutoDefault(false);
    auto* cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("suiButton2"));
    cancel->setAutoDefault(false);
    buttons->addStretch(1);
    buttons->addWidget(add);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 2, 0, 1, 2);
    // layout() is the grid installed on this dialog above; SetFixedSize keeps the dialog at the
    // grid's size hint.
    layout()->setSizeConstraint(QLayout::SetFixedSize);

    connect(add, &QPushButton::clicked, this, [this] { RunCommand([this] { suiButton1Click(); }, this); });
    connect(cancel, &QPushButton::clicked, this, [this] { suiButton2Click(); });
}

void TfrmAddDTU::suiButton1Click()
{
    const QString id = edit1_->text();
    const QString password = edit2_->text();
    // The checks run in order and the first failure shows its message and returns before anything
    // is stored. For example, a 7-byte id stops here, and both fields keep their text so the
    // operator can correct it.
    if (ByteLength(id) != DtuIdLength) {
        ShowMessage(QStringLiteral("DTUID必须为8位"), this);
        return;
    }
    if (ByteLength(password) != DtuPasswordLength) {
        ShowMessage(QStringLiteral("DTU登录密码必须为6位"), this);
        return;
    }
    if (main_.ListHasCaption(id)) {
        ShowMessage(QStringLiteral("DTUID重复！"), this);
        return;
    }
    // At MaxDtuCount the control is left unchanged, yet the row below is still appended.
    if (main_.Quorilink1().GetDTUCount() < TfrmMain::MaxDtuCount)
        main_.Quorilink1().AddDTU(id, password);
    // Stored even beyond the limit: a candidate at the next start.
    main_.DataModule1().appendRtu(id, password);
    edit1_->clear();
    edit2_->clear();
    main_.RebuildDtuList();
}

void TfrmAddDTU::suiButton2Click()
{
    reject();
}
