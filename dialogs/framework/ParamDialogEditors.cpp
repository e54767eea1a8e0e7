// The editor panel of a parameter dialog: the editor a row gets, the text a
// write takes from it, and where the editors lie over the grid.
#include "dialogs/framework/ParamDialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>

namespace {
enum Column { ColCaption = 0, ColName = 1, ColValue = 2, ColDescription = 3 };
}

// ------------------------------------------------------------ editor panel

void ParamDialog::PrepareEditor(int row)
{
    if (row < 0 || row >= ListView1->rowCount())
        return;
    const ParamRow* entry = TableRowOf(row);
    const bool secret = entry && entry->secret;
    // A secret row's cell holds at most its mask, which is no value to
    // start editing from (written back, it would become the password).
    const QString value = secret || !ListView1->item(row, ColValue) ? QString() : ListView1->item(row, ColValue)->text();
    GEdit->setEchoMode(secret ? QLineEdit::Password : QLineEdit::Normal);
    GLabel->setText(ListView1->item(row, ColName) ? ListView1->item(row, ColName)->text() : QString());
    GComboBox->clear();
    GComboBox->setEditText(value);
    Panel1->setEnabled(true);
    const ParamEditor editor = entry ? entry->editor : ParamEditor{};
    switch (editor.kind) {
    case ParamEditor::None:
        GEdit->setText(value);
        Panel1->setEnabled(false);
        break;
    case ParamEditor::Box:
        ShowEditBox(editor.maxLength, editor.allowed);
        GEdit->setText(value);
        break;
    case ParamEditor::List: {
        GEdit->setText(value);
        ShowEditCombo();
        GComboBox->addItems(editor.items);
        // Adding items must not change the text the row showed.
        GComboBox->setCurrentIndex(GComboBox->findText(value, Qt::MatchExactly | Qt::MatchCaseSensitive));
        GComboBox->setEditText(value);
        break;
    }
    case ParamEditor::Keep:
        GEdit->setText(value);
        break;
    }
    if (inlineEditors_)
        Timer2Timer();
}

void ParamDialog::ShowEditBox(int maxLength, const QString& allowed)
{
    GEdit->setMaxLength(maxLength > 0 ? maxLength : 32767);
    allowed_ = allowed;
    GEdit->show();
    GComboBox->hide();
}

void ParamDialog::ShowEditCombo()
{
    GEdit->hide();
    GComboBox->show();
}

QString ParamDialog::VisibleEditorText() const
{
    if (!GEdit->isHidden())
        return GEdit->text();
    if (!GComboBox->isHidden())
        return GComboBox->currentText();
    return {};
}

void ParamDialog::EmptyVisibleEditor()
{
    if (!GEdit->isHidden())
        GEdit->clear();
    else if (!GComboBox->isHidden())
        GComboBox->setEditText(QString());
}

void ParamDialog::ListView1DblClick()
{
    if (!Panel1->isEnabled())
        return;
    if (!GEdit->isHidden())
        GEdit->setFocus();
    else if (!GComboBox->isHidden())
        GComboBox->setFocus();
}

