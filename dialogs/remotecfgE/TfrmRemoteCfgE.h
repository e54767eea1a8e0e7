#pragma once
#include "dialogs/remote/RemoteConfigDialog.h"

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class TForm2;

// The configuration dialog of eDTUs (Ethernet and PPPoE DTUs, one-byte
// protocol): 30 parameter rows grouped under coloured heading rows and, in
// the advanced mode, 12 ★ rows; a six-field MAC editor; password rows with
// a confirmation field whose values are never shown, not even in the frame
// log; the I/O word edited in the I/O line panel (TForm2). The control
// opens it for version texts with "DUZ", " A" or "TKWS" that no earlier
// rule claims. Loop thread.
class TfrmRemoteCfgE : public RemoteConfigDialog {
    Q_OBJECT
public:
    TfrmRemoteCfgE(TRemoteCOM& shared, const std::shared_ptr<ConfigChannel>& channel);

    void PrepareEditor(int row) override;
    Shown ShowParamValue(Operation& op, int paramId, QByteArrayView value) override;
    bool WalkParamRecords(Operation& op, QByteArrayView reply) override;

    // "I/O配置": the I/O line panel, modal, on the digits of GEdit.
    void Button8Click();

protected:
    QString VisibleEditorText() const override;
    void EmptyVisibleEditor() override;
    bool CheckWrite(const ParamRow& row, const QString& text) override;

private:
    static ParamDialogSetup MakeSetup();
    void Arrange();
    void ListView1DblClick();

    QWidget* MacPanel = nullptr;
    std::array<QLineEdit*, 6> mac{};
    QLineEdit* Edit7 = nullptr;
    QLabel* Label8 = nullptr;
    QPushButton* Button8 = nullptr;
    TForm2* Form2 = nullptr; // the I/O line panel, made at its first use
};
