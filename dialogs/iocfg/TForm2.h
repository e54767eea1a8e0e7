#pragma once
#include "dialogs/iocfg/IoConfigWord.h"

#include <QDialog>
#include <QPointer>

class QLineEdit;
class QPushButton;
class QTableWidget;

// The I/O line panel: the 16 lines of an I/O configuration word in a grid
// whose cells have drop-down editors (direction, initial level, alarm
// trigger). Opened modally on the 16 hex digits of an editor; "确定" packs
// the grid and puts the digits back into that editor, "取消" (or closing
// the window) leaves it alone. The panel sends nothing. Loop thread.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    enum Result { Ok = 1, Cancel = 2 };

    explicit TForm2(QWidget* parent = nullptr);

    // Fills the grid from the editor's text (EncodeIoWord; missing bytes
    // count as 0) and runs the modal loop. The editor may go away meanwhile.
    int Edit(QLineEdit* digits);

    // The grid as the lines it shows, and filling it.
    IoLines Lines() const;
    void ShowLines(const IoLines& lines);

    void Button1Click(); // "确定"
    void Button2Click(); // "取消"

protected:
    void reject() override;

private:
    void FormCreate();

    QTableWidget* XStringGrid1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPointer<QLineEdit> target_;
};
