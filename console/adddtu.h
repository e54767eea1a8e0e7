#pragma once
#include <QDialog>

class QLineEdit;
class TfrmMain;

// The add dialog `TfrmAddDTU`, opened modally by the main window's "新增DTU":
// each accepted entry is registered in the control (while it holds fewer
// than 20 DTUs), stored in rtuinfo, and the list is rebuilt; the dialog
// stays open for the next entry until "取消". GUI thread.
class TfrmAddDTU : public QDialog {
public:
    explicit TfrmAddDTU(TfrmMain& main);

    void suiButton1Click(); // "新增"
    void suiButton2Click(); // "取消"

private:
    TfrmMain& main_;
    QLineEdit* edit1_;
    QLineEdit* edit2_;
};
