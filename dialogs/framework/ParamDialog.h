#pragma once
#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/framework/ParamRow.h"
#include "dialogs/framework/ParamTransport.h"
#include "dialogs/framework/RequestGate.h"
#include "dialogs/framework/ResultTexts.h"

#include <QMainWindow>
#include <QPointer>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <utility>

class PanelStatusBar;
class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class QTimer;
class QWindow;

// A masked field shows "*" for each character, as operators know it from
// their other tools, whatever the style's own mask character.
void ShowStarsWhenMasked(QLineEdit* field);

// One request of a read-all command and the texts of its two failures.
struct ParamReadStep {
    QByteArray ids; // the codes after the read command; empty: the basic set
    QString noReplyText = ResultTexts::ReadNoReply();
    QString badCommandText = ResultTexts::ReadBadCommand();
    bool advancedOnly = false; // only while the advanced mode is on
};

// Everything a parameter dialog is made of besides its layout: its table,
// its protocol and transport, and how its read-all and waits behave. The
// defaults are the framework's; each dialog sets what its own Part says.
struct ParamDialogSetup {
    QString objectName; // the form class name, e.g. "TfrmRemoteCfg"
    QString caption;
    QList<ParamRow> rows; // basic rows, then the ★ rows
    std::unique_ptr<ParamProtocol> protocol;
    std::unique_ptr<ParamTransport> transport;
    // Shared by every dialog that talks through the same transport.
    std::shared_ptr<RequestGate> gate;

    QList<ParamReadStep> readSteps;
    // Else the next step is still sent, and the read ends with the text of
    // its last step (or with "[参数读取完毕]", see readDoneAfterFailure).
    bool stopReadAtFailure = true;
    // A read that goes on past failures ends with "[参数读取完毕]" also
    // when its last step failed; that step's text stays in the frame log.
    bool readDoneAfterFailure = false;
    enum class ReadDoneLog { Never, WhenAdvanced, Always };
    // Whether the final "[参数读取完毕]" is also appended to the frame log.
    ReadDoneLog readDoneLog = ReadDoneLog::WhenAdvanced;

    int ackTimeoutMs = 32000;
    int readTimeoutMs = 32000;
    // How long the waits of one operation may collect replies, counted
    // from the operation's start, however many requests it makes (a read
    // of several steps included); past it each wait takes what its first
    // read brought. A wait outside an operation counts from its own start.
    // 0: each wait collects until the device falls silent.
    int collectLimitMs = 0;
    // The most bytes of one piece the device sent that a frame-log line
    // shows; the rest is summed up as "...(共N字节)". 0: every byte.
    qsizetype replyLogBytes = 0;
    // The pause between blanking a row's cell and showing its read value.
    int showValuePauseMs = 10;
    // Closing the window ends a wait that still waits for its first bytes.
    bool closingFlag = false;
    // PrepareDialog empties the frame log too.
    bool clearLogOnPrepare = true;
    // Every activation of the window rebuilds the table.
    bool rebuildOnActivate = true;
    // Timer1 reads the transport every 100 ms while the window is open and
    // no request waits, and logs what came as an "上行：" line.
    bool replyMonitor = false;

    QString readButtonName = QStringLiteral("btRead");
    QString writeButtonName = QStringLiteral("btWrite");
    // The caption a read record's ParamId is looked up by; unset: two
    // upper-case hex digits of its low byte.
    std::function<QString(int paramId)> captionOf;
    // StatusBar1's panels; the one at index 3 is the result panel.
    QList<int> statusPanelWidths = {0, 0, 100, 500, 50};
    QStringList statusPanelTexts = {QString(), QString(), QStringLiteral("操作结果："), QString(), QString()};
};

// The parameter-dialog window every device family uses: the ParamGrid
// (ListView1) with its editor panel (Panel1: GLabel, GEdit, GComboBox and
// the read and write buttons), the frame log Memo1, the access-word field
// MaskEdit3, the result panel of StatusBar1, the label lbDTUInfo and the
// menu items N1 (factory defaults) and N6 (reset); the read-all, write,
// reset, defaults and advanced-mode flows; the reply wait. A dialog gives
// its ParamDialogSetup and arranges the components (ArrangeStandard, or a
// layout of its own), and adds what is its own.
//
// Every wait runs the message loop: the table may be rebuilt, the dialog
// re-targeted or even destroyed meanwhile. The flows therefore look rows
// up again by caption after a wait, stop when the dialog was pointed at
// another device (NoteNewTarget), and touch nothing once it is gone.
// GUI thread.
class ParamDialog : public QMainWindow {
    Q_OBJECT
public:
    explicit ParamDialog(ParamDialogSetup setup, QWidget* parent = nullptr);
    ~ParamDialog() override;

    // ---- entry and table
    // Rebuilds the table and, where the setup says so, empties the log.
    void PrepareDialog();
    void BuildParamTable();
    void AddParamRow(const QString& caption, const QString& name, const QString& value,
                     const QString& description, int tableIndex);
    bool AdvancedMode() const { return advanced_; }

    // ---- editor panel
    // A dialog with editors of its own (ParamEditor::special) sets them up
    // after the framework's part.
    virtual void PrepareEditor(int row);
    void ShowEditBox(int maxLength, const QString& allowed);
    void ShowEditCombo();
    QString AllowedChars() const { return allowed_; }

    // ---- requests (each as its own operation would run them)
    // The result of a request that did not go out: the transport has told
    // the operator why, or the dialog (one with a closing flag) was closed;
    // the operation ends without a result.
    static constexpr int NotSent = std::numeric_limits<int>::min();
    // Takes and logs a late reply still stored, logs the request, sends it;
    // false when it did not go out. A dialog with a closing flag sends
    // nothing while it is closed.
    bool SendRequest(const QByteArray& request);
    QByteArray WaitReply(int timeoutMs);
    int WaitAck();
    int SetParam(int paramId, const QByteArray& value);
    // The setter family of the two-byte tables: a value as bytes, or a text
    // as its code page 936 bytes.
    int SetParamBytes(int paramId, const QByteArray& value) { return SetParam(paramId, value); }
    int SetParamText(int paramId, const QString& text);
    int ResetDevice();
    int RestoreDefaults();
    // Empty when nothing came or the request did not go out.
    QByteArray RequestParams(const QByteArray& ids);
    int SwitchWorkModeNop(int workMode) { return 0; }

    // ---- flows
    int WriteParam(const QString& caption, const QString& text);
    void WriteSelectedParam();
    // Gone: the dialog was destroyed or pointed at another device meanwhile.
    enum class Shown { Done, NoRow, TooShort, Gone };
    virtual Shown ShowParamValue(int paramId, QByteArrayView value);
    // Displays the records of a good read reply.
    virtual void WalkParamRecords(QByteArrayView reply);

    // ---- handlers
    void N2Click();    // read all
    void WriteClick(); // the write button
    void N1Click();    // factory defaults
    void N6Click();    // reset
    virtual void FormActivate();

    // ---- result panel and frame log
    QString ResultText() const;
    void SetResultText(const QString& text);
    void AppendLog(const QString& line);

    bool ClosingFlag() const { return closing_; }
    ParamTransport& Transport() { return *transport_; }
    RequestGate& Gate() { return *gate_; }

protected:
    // The dialog now talks to another device: operations still running
    // finish their wait and then stop without touching the table.
    void NoteNewTarget() { ++target_; }

    // The usual arrangement: a page (tab at the bottom) holding Panel1 above
    // ListView1, below it the frame log (Memo1, MaskEdit3) and, to its
    // right, `bottomExtra`; `infoExtras` join lbDTUInfo in the group
    // "DTU信息".
    void ArrangeStandard(const QString& pageTitle, const QList<QWidget*>& infoExtras, QWidget* bottomExtra);
    // The parameter sheet the broadcast-device dialog and the serial tool
    // share: Panel1 along the top holding `panelExtras` and, unless a caller
    // has put them elsewhere, CheckBox1 and the read and write buttons; the grid
    // below, its editors lying over the value cell of the selected row
    // (Timer2 keeps them there); the frame log at the bottom, which
    // CheckBox1 "显示串口数据" hides and shows. Returns the page set, so a
    // window may add pages of its own.
    QTabWidget* ArrangeSheet(const QString& pageTitle, const QList<QWidget*>& panelExtras);
    // Timer2: the shown editor over the selected row's value cell.
    void Timer2Timer();
    // CheckBox1: the frame-log panel shown or hidden.
    void CheckBox1Click();
    // Timer1, the reply monitor: reads the transport while the window is
    // open and no request waits, and logs what came as an "上行：" line. A
    // window may do more with what its monitor reads.
    virtual void MonitorTick();
    void SetColumnWidths(int name, int value, int description);

    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

    // The text of the editor a write takes its value from, and emptying it
    // after invalid input: GEdit, else GComboBox, whichever is shown.
    virtual QString VisibleEditorText() const;
    virtual void EmptyVisibleEditor();
    // A dialog's own check of a written text before it is encoded; false
    // refuses it as invalid input (-3).
    virtual bool CheckWrite(const ParamRow& row, const QString& text) { return true; }
    // What a row's value cell shows after a successful write of `text`:
    // the text, or SecretMask() for a secret row.
    virtual QString WrittenValueText(const ParamRow& row, const QString& text) const;
    // The frame log lines of a request and of a reply: the values of secret
    // rows hidden, wherever the protocol finds them.
    QString RequestLogText(QByteArrayView request) const;
    // The log line of the next piece of what the device sent (see below),
    // of a long piece its head (the setup's replyLogBytes); `late`: a
    // reply that came after its wait had given up.
    QString IncomingLogText(QByteArrayView piece, bool late = false);
    // Where the values of secret rows lie in the next piece of what the
    // device sent, walked behind the pieces before it (IncomingSecrets).
    QList<HiddenBytes> SecretBytesOfIncoming(QByteArrayView piece);
    // Whether a parameter's row (any row with its caption, ★ rows included)
    // is a secret.
    bool IsSecretParam(int paramId) const;

    const ParamDialogSetup& Setup() const { return setup_; }
    const ParamRow* TableRowOf(int gridRow) const;
    int FindRowByCaption(const QString& caption) const;
    // The grid row showing the table's row `tableIndex`, or -1.
    int FindRowByTableIndex(int tableIndex) const;
    void SetRowValue(int gridRow, const QString& text);
    QString RowCaption(int gridRow) const;
    int SelectedRow() const;

    QTableWidget* ListView1 = nullptr;
    QWidget* Panel1 = nullptr;
    QLabel* GLabel = nullptr;
    QLineEdit* GEdit = nullptr;
    QComboBox* GComboBox = nullptr;
    QPushButton* ReadButton = nullptr;
    QPushButton* WriteButton = nullptr;
    QGroupBox* InfoGroup = nullptr;
    QLabel* lbDTUInfo = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QLineEdit* MaskEdit3 = nullptr;
    PanelStatusBar* StatusBar1 = nullptr;
    QAction* N1 = nullptr;
    QAction* N2 = nullptr;
    QAction* N6 = nullptr;
    QTimer* Timer1 = nullptr;
    // The sheet's parts: hidden and stopped until ArrangeSheet.
    QCheckBox* CheckBox1 = nullptr;
    QTimer* Timer2 = nullptr;

private:
    // A running operation: holds the gate and keeps the transport on its
    // device. Empty when another operation holds the gate.
    class Operation;
    std::optional<Operation> BeginOperation();
    // The operation is over for the dialog: it was destroyed or re-targeted.
    // Static: nothing of a destroyed dialog may be touched, not even to call
    // a member on it.
    static bool Abandoned(const ParamDialog* dialog, const std::shared_ptr<bool>& alive, quint64 target);
    int SendAndAck(const QByteArray& request);
    // The reset and the factory defaults: asks first; confirmed, runs the
    // request and shows its result as `resultText` words it. The result
    // shown is logged, the one before when cancelled.
    void ConfirmAndSend(const QString& question, int (ParamDialog::*request)(), QString (*resultText)(int result));
    // nullopt when the request did not go out.
    std::optional<QByteArray> RequestReply(const QByteArray& ids);
    // An operation ended by a request that did not go out is not left
    // looking as if it still ran.
    void ClearRunningText();
    QString CaptionOf(int paramId) const;
    ParamProtocol::SecretParam SecretParams() const;
    const ParamRow* TableRowByCaption(const QString& caption) const;
    bool Memo1KeyPress(QKeyEvent* event);
    bool MaskEdit3KeyPress(QKeyEvent* event);
    void ListView1DblClick();
    void FocusWindowChanged(QWindow* now);
    // The window's body: a page (tab at the bottom) holding Panel1 above
    // ListView1, below it the log panel (BuildLogPanel). Returns the page set.
    QTabWidget* PlacePages(const QString& pageTitle, QWidget* bottomExtra);
    // Memo1 and MaskEdit3 in the bottom panel, `extra` to their right.
    QWidget* BuildLogPanel(QWidget* extra);
    bool eventFilter(QObject* watched, QEvent* event) override;

    ParamDialogSetup setup_;
    std::unique_ptr<ParamProtocol> protocol_;
    std::unique_ptr<ParamTransport> transport_;
    std::shared_ptr<RequestGate> gate_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    quint64 target_ = 0;
    bool advanced_ = false;
    bool closing_ = false;
    bool monitorOn_ = false;
    int ownWaits_ = 0; // this dialog's waits on the stack
    // While an operation with a collection limit runs: the clock time
    // (WaitClock::nowMs) its waits collect until.
    std::optional<qint64> operationCollectUntil_;
    IncomingSecrets incoming_;
    QString allowed_;
    bool activationOnFocus_ = false; // shown, not activated yet
    bool focusWasOnForm_ = false;    // the last focus window was another form
    bool centred_ = false;
    bool inlineEditors_ = false; // the editors lie over the grid
    QWidget* logPanel_ = nullptr;
};
