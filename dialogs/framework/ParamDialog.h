#pragma once
#include "dialogs/framework/ParamProtocol.h"
#include "dialogs/framework/ParamRow.h"
#include "dialogs/framework/ParamTransport.h"
#include "dialogs/framework/ReplyMask.h"
#include "dialogs/framework/ReplyWait.h"
#include "dialogs/framework/RequestGate.h"
#include "dialogs/framework/ResultTexts.h"
#include "dialogs/framework/SourceReader.h"

#include <QMainWindow>
#include <QSet>
#include <functional>
#include <memory>
#include <optional>

class PanelStatusBar;
using ProtocolSecret = ParamProtocol::SecretParam;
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
    // The longest one wait collects once its reply began (ReplyWaitGuards).
    int collectLimitMs = ReplyWaitTiming::CollectLimitMs;
    // How long the waits of one operation may collect replies together
    // (their second phases, on the wait clock), however many requests it
    // makes (a read of several steps included); once it is used up each
    // wait takes what its first read brought, as a cut reply. 0: each wait
    // has only its own limit.
    int operationCollectLimitMs = ReplyWaitTiming::CollectLimitMs;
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
// re-targeted or even destroyed meanwhile. Each operation therefore runs as
// an Operation (ParamOperation.h), which owns its waits and says when the
// operation is over for the dialog; the flows look rows up again by caption
// after a wait. Every log line of what the device sends, whichever path
// reads it, is masked on its own (Mask).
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

    // ---- flows, each inside its operation
    class Operation;
    // Encodes and writes the text to the row of that caption and shows the
    // result: 0, -1, -2, -3 (or -4); nothing once the operation is over.
    std::optional<int> WriteParam(Operation& op, const QString& caption, const QString& text);
    void WriteSelectedParam(Operation& op);
    // Gone: the operation is over (the dialog was destroyed or pointed at
    // another device meanwhile).
    enum class Shown { Done, NoRow, TooShort, Gone };
    virtual Shown ShowParamValue(Operation& op, int paramId, QByteArrayView value);
    // Displays the records of a good read reply; false once the operation
    // is over.
    virtual bool WalkParamRecords(Operation& op, QByteArrayView reply);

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
    // The next piece the device sent; false when nothing came. Every read
    // of the transport outside a wait goes through here.
    bool ReadIncoming(IncomingBytes& piece);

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
    // The frame log line of a request: the value of a secret row hidden.
    QString RequestLogText(QByteArrayView request) const;
    // Whether a parameter is a secret: a secret row (★ rows included) has
    // its whole id.
    bool IsSecretParam(int paramId) const { return secretIds_.contains(paramId); }
    // The log line of what the device sent (a piece, or a wait's joined
    // reply), of a long one its head (the setup's replyLogBytes), masked as
    // one line (Mask); `late`: a reply that came after its wait had given
    // up.
    QString IncomingLogText(const IncomingBytes& piece, bool late = false) const;
    // The masking of every log line of what the device sent: only records
    // of the table's ids that are no secret show.
    ReplyMask Mask() const;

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
    // Takes and logs a late reply still stored, logs the request, sends it;
    // false when it did not go out. A dialog with a closing flag sends
    // nothing while it is closed.
    bool SendRequest(const QByteArray& request);
    // What the device sends.
    SourceReader Reader();
    // The reset and the factory defaults: asks first; confirmed, runs the
    // request and shows its result as `resultText` words it. The result
    // shown is logged, the one before when cancelled.
    void ConfirmAndSend(const QString& question, QByteArray (ParamProtocol::*request)() const,
                        QString (*resultText)(int result));
    // A read reply up to its first record that the reply's end cut.
    QByteArrayView WholeRecordsOf(QByteArrayView reply) const;
    // The text of a read step's failure; empty for a good reply.
    QString ReadFailure(const ParamReadStep& step, const QByteArray& reply) const;
    // An operation that ends without a result of its own is not left
    // looking as if it still ran.
    void ClearRunningText();
    QString CaptionOf(int paramId) const;
    ProtocolSecret SecretParams() const;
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
    QSet<int> secretIds_;
    QSet<int> clearIds_; // the table's ids that are no secret's
    QString allowed_;
    bool activationOnFocus_ = false; // shown, not activated yet
    bool focusWasOnForm_ = false;    // the last focus window was another form
    bool centred_ = false;
    bool inlineEditors_ = false; // the editors lie over the grid
    QWidget* logPanel_ = nullptr;
};
