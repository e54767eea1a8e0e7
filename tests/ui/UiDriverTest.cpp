// The window driver on plain widgets, directly and through its socket.
#include "platform/ui/UiDriver.h"
#include "platform/ui/UiDriverServer.h"
#include "support/LoopWait.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QLocalSocket>
#include <QMainWindow>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// QJsonObject keeps its keys sorted, so the expected strings list them alphabetically, for example
// enabled, ret, visible.
std::string Text(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString();
}

// Runs one command straight through UiDriver::execute, with no socket in between. A literal that
// fails to parse reaches it as an empty object.
QJsonObject Drive(const char* json)
{
    return UiDriver::execute(QJsonDocument::fromJson(json).object());
}

// A small form with one widget of each kind the driver knows.
struct Form : QMainWindow {
    // The object names are what paths such as TfrmSample/Grid address. The title is what the
    // windows command and a get on the window report.
    Form()
    {
        setObjectName("TfrmSample");
        setWindowTitle(QStringLiteral("示例"));
        auto* central = new QWidget(this);
        auto* layout = new QVBoxLayout(central);
        grid = new QTableWidget(2, 2, central);
        grid->setObjectName("Grid");
        // With whole-row selection on two columns, selecting a row selects two items, which the
        // select test counts.
        grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 2; ++c)
                grid->setItem(r, c, new QTableWidgetItem(QStringLiteral("r%1c%2").arg(r).arg(c)));
        edit = new QLineEdit(central);
        edit->setObjectName("Edit");
        // Four characters at most, so typing past the limit can be seen to stop.
        edit->setMaxLength(4);
        secret = new QLineEdit(central);
        secret->setObjectName("Secret");
        // In password mode, a get must not hand back the typed text.
        secret->setEchoMode(QLineEdit::Password);
        memo = new QPlainTextEdit(central);
        memo->setObjectName("Memo");
        combo = new QComboBox(central);
        combo->setObjectName("Combo");
        combo->addItems({QStringLiteral("开"), QStringLiteral("关")});
        check = new QCheckBox("x", central);
        check->setObjectName("Check");
        button = new QPushButton(QStringLiteral("读取"), central);
        button->setObjectName("Button");
        for (QWidget* w : std::initializer_list<QWidget*>{grid, edit, secret, memo, combo, check, button})
            layout->addWidget(w);
        setCentralWidget(central);
        // A menu action with its own object name, so paths reach actions as well as widgets.
        action = menuBar()->addAction(QStringLiteral("复位"));
        action->setObjectName("N6");
        // Two labels in the status bar: a get on Status returns their texts in this order.
        auto* panel = new QLabel(QStringLiteral("操作结果："));
        statusBar()->addWidget(panel);
        statusBar()->addWidget(new QLabel(QStringLiteral("[参数设置成功]")));
        statusBar()->setObjectName("Status");
        // The counters show that a driven click or trigger fired exactly once.
        QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        QObject::connect(action, &QAction::triggered, [this] { ++triggers; });
        QObject::connect(grid, &QTableWidget::currentCellChanged, [this](int row) { currentRow = row; });
    }
    QTableWidget* grid;
    QLineEdit* edit;
    QLineEdit* secret;
    QPlainTextEdit* memo;
    QComboBox* combo;
    QCheckBox* check;
    QPushButton* button;
    QAction* action;
    int clicks = 0;
    int triggers = 0;
    // Stays -1 until the grid reports a current-cell change.
    int currentRow = -1;
};

} // namespace

TEST(UiDriver, ReadsTheWidgetsOfAWindow)
{
    Form form;
    form.show();
    form.memo->setPlainText("a\nb");
    QWidget other;
    other.setObjectName("TfrmOther");
    other.show();

    // The window that has the focus says so, the others not.
    for (QWidget* active : {static_cast<QWidget*>(&form), &other}) {
        active->activateWindow();
        // Activation arrives through the event loop, so the test waits for it before asking.
        ASSERT_TRUE(quoritest::waitUntil([&] { return QApplication::activeWindow() == active; }));
        const QJsonArray windows = Drive(R"({"ui":"windows"})").value("ret").toArray();
        bool listed = false;
        for (const QJsonValue& w : windows)
            listed |= w.toObject() == QJsonObject{{"object", "TfrmSample"}, {"class", "QMainWindow"},
                                                  {"title", QStringLiteral("示例")}, {"visible", true},
                                                  {"active", active == &form}};
        EXPECT_TRUE(listed) << QJsonDocument(windows).toJson().toStdString();
    }

    // A grid reads as one array per row of cell texts, with enabled and visible beside it.
    EXPECT_EQ(Text(Drive(R"({"ui":"get","path":"TfrmSample/Grid"})")),
              R"({"enabled":true,"ret":[["r0c0","r0c1"],["r1c0","r1c1"]],"visible":true})");
    // The memo's text comes back split at its newline.
    EXPECT_EQ(Drive(R"({"ui":"get","path":"TfrmSample/Memo"})").value("ret").toArray(), QJsonArray({"a", "b"}));
    EXPECT_EQ(Drive(R"({"ui":"get","path":"TfrmSample/Combo"})").value("ret").toObject(),
              QJsonObject({{"items", QJsonArray({QStringLiteral("开"), QStringLiteral("关")})},
                           {"text", QStringLiteral("开")}}));
    EXPECT_EQ(Drive(R"({"ui":"get","path":"TfrmSample/Status"})").value("ret").toArray(),
              QJsonArray({QStringLiteral("操作结果："), QStringLiteral("[参数设置成功]")}));
    EXPECT_EQ(Drive(R"({"ui":"get","path":"TfrmSample/Check"})").value("ret"), QJsonValue(false));
    EXPECT_EQ(Drive(R"({"ui":"get","path":"TfrmSample/N6"})").value("ret"), QJsonValue(QStringLiteral("复位")));
    // A path of just the class name finds the window, and its value is the title.
    EXPECT_EQ(Drive(R"({"ui":"get","path":"QMainWindow"})").value("ret"), QJsonValue(QStringLiteral("示例")));
    form.secret->setText("word");
    // Only that the plain text does not come back is checked, not what stands in its place.
    EXPECT_NE(Drive(R"({"ui":"get","path":"TfrmSample/Secret"})").value("ret").toString(), "word");
    // Both an unknown widget and an unknown window end in an error, not an empty value.
    EXPECT_TRUE(Drive(R"({"ui":"get","path":"TfrmSample/Nothing"})").contains("error"));
    EXPECT_TRUE(Drive(R"({"ui":"get","path":"NoWindow/Grid"})").contains("error"));
}

TEST(UiDriver, OperatesTheWidgetsAsAPersonWould)
{
    Form form;
    form.show();
    // Row 1 is selected the way a click would do it: the current row moves and both of its cells
    // are selected. Row 2 does not exist in a two-row grid.
    EXPECT_EQ(Text(Drive(R"({"ui":"select","path":"TfrmSample/Grid","row":1})")), R"({"ret":null})");
    EXPECT_EQ(form.currentRow, 1);
    EXPECT_EQ(form.grid->selectedItems().size(), 2);
    EXPECT_TRUE(Drive(R"({"ui":"select","path":"TfrmSample/Grid","row":2})").contains("error"));

    // `set` replaces the text, while `type` adds keystrokes. From "ab", four more characters under
    // a limit of 4 leave "abcd".
    Drive(R"({"ui":"set","path":"TfrmSample/Edit","text":"ab"})");
    Drive(R"({"ui":"type","path":"TfrmSample/Edit","text":"cdef"})"); // the length limit holds
    EXPECT_EQ(form.edit->text(), "abcd");
    Drive(R"({"ui":"key","path":"TfrmSample/Edit","key":"Backspace"})");
    EXPECT_EQ(form.edit->text(), "abc");
    EXPECT_TRUE(Drive(R"({"ui":"key","path":"TfrmSample/Edit","key":"NoSuchKey"})").contains("error"));

    // A drop-down is chosen by item text, and text it does not list is an error.
    Drive(R"({"ui":"choose","path":"TfrmSample/Combo","text":"关"})");
    EXPECT_EQ(form.combo->currentText(), QStringLiteral("关"));
    EXPECT_TRUE(Drive(R"({"ui":"choose","path":"TfrmSample/Combo","text":"x"})").contains("error"));

    Drive(R"({"ui":"check","path":"TfrmSample/Check","on":true})");
    EXPECT_TRUE(form.check->isChecked());
    Drive(R"({"ui":"click","path":"TfrmSample/Button"})");
    Drive(R"({"ui":"click","path":"TfrmSample/N6"})");
    EXPECT_EQ(form.clicks, 1);
    EXPECT_EQ(form.triggers, 1);
    // A disabled button refuses the click, and the counter stays at 1.
    form.button->setEnabled(false);
    EXPECT_TRUE(Drive(R"({"ui":"click","path":"TfrmSample/Button"})").contains("error"));
    EXPECT_EQ(form.clicks, 1);
    // An unknown command name is reported as an error too.
    EXPECT_TRUE(Drive(R"({"ui":"frobnicate","path":"TfrmSample/Button"})").contains("error"));
}

TEST(UiDriver, EditsGridCellsThroughTheirEditors)
{
    // Column 0 has the grid's own line editor, column 1 a fixed drop-down,
    // column 2 an editable one; row 1 of column 0 is read-only.
    struct Lists : QStyledItemDelegate {
        using QStyledItemDelegate::QStyledItemDelegate;
        // Column 0 gets the default editor. Columns 1 and 2 get a two-item combo box that only
        // column 2 lets the user type into.
        QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
        {
            if (index.column() == 0)
                return QStyledItemDelegate::createEditor(parent, option, index);
            auto* box = new QComboBox(parent);
            box->addItems({QStringLiteral("输入"), QStringLiteral("输出")});
            box->setEditable(index.column() == 2);
            return box;
        }
        // A combo editor hands its current text to the model; any other editor is left to the base
        // class.
        void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
        {
            if (auto* box = qobject_cast<QComboBox*>(editor))
                model->setData(index, box->currentText());
            else
                QStyledItemDelegate::setModelData(editor, model, index);
        }
    };
    QMainWindow window;
    window.setObjectName("TfrmCells");
    auto* grid = new QTableWidget(2, 3, &window);
    grid->setObjectName("Grid");
    grid->setItemDelegate(new Lists(grid));
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            grid->setItem(r, c, new QTableWidgetItem("-"));
    // Clearing the editable flag makes cell (1,0) the read-only one.
    grid->item(1, 0)->setFlags(grid->item(1, 0)->flags() & ~Qt::ItemIsEditable);
    window.setCentralWidget(grid);
    window.show();

    // The text goes through the cell's own editor and is committed to the item.
    EXPECT_EQ(Text(Drive(R"({"ui":"edit","path":"TfrmCells/Grid","row":0,"column":0,"text":"B0"})")), R"({"ret":null})");
    EXPECT_EQ(grid->item(0, 0)->text(), "B0");
    Drive(R"({"ui":"edit","path":"TfrmCells/Grid","row":0,"column":1,"text":"输出"})");
    EXPECT_EQ(grid->item(0, 1)->text(), QStringLiteral("输出"));
    // The editable drop-down takes text outside its list.
    Drive(R"({"ui":"edit","path":"TfrmCells/Grid","row":1,"column":2,"text":"高"})");
    EXPECT_EQ(grid->item(1, 2)->text(), QStringLiteral("高"));
    // A fixed list takes only its items, and the cell keeps its text.
    EXPECT_TRUE(Drive(R"({"ui":"edit","path":"TfrmCells/Grid","row":1,"column":1,"text":"高"})").contains("error"));
    EXPECT_EQ(grid->item(1, 1)->text(), "-");
    // A read-only cell, a row past the end and a missing column are all refused, and cell (1,0)
    // keeps "-".
    EXPECT_TRUE(Drive(R"({"ui":"edit","path":"TfrmCells/Grid","row":1,"column":0,"text":"x"})").contains("error"));
    EXPECT_TRUE(Drive(R"({"ui":"edit","path":"TfrmCells/Grid","row":2,"column":0,"text":"x"})").contains("error"));
    EXPECT_TRUE(Drive(R"({"ui":"edit","path":"TfrmCells/Grid","row":0,"text":"x"})").contains("error"));
    EXPECT_EQ(grid->item(1, 0)->text(), "-");
    // No editor is left open in the grid.
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(grid->indexWidget(grid->model()->index(r, c)), nullptr) << r << "," << c;
}

TEST(UiDriver, PromptAnswersAsScriptsWriteThem)
{
    // `json` is one answer as a script writes it; `ok` says whether it parses, and `accepted` and
    // `text` are the expected result.
    struct Case {
        const char* json;
        bool ok;
        bool accepted;
        const char* text;
    } cases[] = {
        {R"("ok")", true, true, ""},       {R"("yes")", true, true, ""},   {R"("cancel")", true, false, ""},
        {R"("no")", true, false, ""},      {R"({"text":"65001"})", true, true, "65001"},
        {R"({"file":"/tmp/a.bin"})", true, true, "/tmp/a.bin"},
        {R"("maybe")", false, false, ""},  {R"(3)", false, false, ""},
    };
    for (const Case& c : cases) {
        // Each fragment is wrapped in an array and taken out again with at(0), so strings, numbers
        // and objects all go through one parse.
        const QJsonValue v = QJsonDocument::fromJson(QByteArray("[") + c.json + "]").array().at(0);
        PromptAnswer answer;
        // An unknown word and a bare number both fail, and their answer is then not checked.
        EXPECT_EQ(UiDriver::promptAnswerFromJson(v, answer), c.ok) << c.json;
        if (c.ok) {
            EXPECT_EQ(answer.accepted, c.accepted) << c.json;
            EXPECT_EQ(answer.text, QString::fromUtf8(c.text)) << c.json;
        }
    }
    // A masked input's text never shows.
    EXPECT_EQ(UiDriver::promptAnswerToJson(PromptKind::MaskedInput, {true, "secret"}), QJsonValue("ok"));
    EXPECT_EQ(UiDriver::promptAnswerToJson(PromptKind::YesNo, {false, {}}), QJsonValue("no"));
}

TEST(UiDriverServer, TakesCommandsAndAnswersOverItsSocket)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ui.sock");
    // The server reads its socket path from this variable. Clearing it right after leaves the
    // environment as it was for the other tests.
    qputenv("QUORI_UI_DRIVER", path.toUtf8());
    std::unique_ptr<UiDriverServer> server = UiDriverServer::startFromEnvironment();
    qunsetenv("QUORI_UI_DRIVER");
    ASSERT_NE(server, nullptr);
    Form form;
    form.show();
    // The button asks a question when clicked.
    QObject::connect(form.button, &QPushButton::clicked, [&] {
        form.setWindowTitle(Prompts::current().confirmOkCancel(QStringLiteral("提示"), QStringLiteral("真的要复位设备吗？"))
                                ? "yes"
                                : "no");
    });

    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(3000));
    QList<QJsonObject> lines;
    QByteArray buffer;
    // Incoming bytes are split at newlines; a partial line waits in the buffer until the rest of
    // it arrives.
    QObject::connect(&client, &QLocalSocket::readyRead, [&] {
        buffer += client.readAll();
        for (qsizetype nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n')) {
            lines << QJsonDocument::fromJson(buffer.left(nl)).object();
            buffer.remove(0, nl + 1);
        }
    });
    // Four lines in one write: an answer held for the next prompt, a click that prompts, a get of
    // the window, and a line that is not JSON.
    client.write(R"({"answer":"cancel"})" "\n" R"({"ui":"click","path":"TfrmSample/Button"})" "\n"
                 R"({"ui":"get","path":"TfrmSample"})" "\n" "nonsense\n");
    // Five replies: the answer's acknowledgement, the prompt report, the click's reply, the get's
    // reply and an error.
    ASSERT_TRUE(quoritest::waitUntil([&] { return lines.size() >= 5; }));
    EXPECT_EQ(Text(lines[0]), R"({"ret":null})");
    // The prompt is reported with its title, its text and the held answer, ahead of the click's
    // own reply.
    EXPECT_EQ(lines[1], QJsonObject({{"prompt", QStringLiteral("提示")},
                                     {"text", QStringLiteral("真的要复位设备吗？")},
                                     {"answer", "cancel"}}));
    EXPECT_EQ(Text(lines[2]), R"({"ret":null})");
    // The cancel made the confirmation false, so the window's title reads "no".
    EXPECT_EQ(lines[3].value("ret"), QJsonValue("no"));
    EXPECT_TRUE(lines[4].contains("error"));

    // A handler that runs a modal loop: the lines that came with its click
    // are handled inside that loop, and its own answer comes last.
    QDialog modal(&form);
    modal.setObjectName("Modal");
    auto* close = new QPushButton(QStringLiteral("确定"), &modal);
    close->setObjectName("Close");
    QObject::connect(close, &QPushButton::clicked, &modal, &QDialog::accept);
    // Triggering N6 runs exec(), which does not return until Close accepts the dialog.
    QObject::connect(form.action, &QAction::triggered, [&] { modal.exec(); });
    lines.clear();
    client.write(R"({"ui":"click","path":"TfrmSample/N6"})" "\n" R"({"ui":"get","path":"Modal"})" "\n"
                 R"({"ui":"click","path":"Modal/Close"})" "\n");
    ASSERT_TRUE(quoritest::waitUntil([&] { return lines.size() >= 3; }));
    // The first reply is the get, answered while exec() ran. The second is the click on Close, and
    // the third is the N6 click once exec() returned.
    EXPECT_EQ(lines[0].value("visible"), true);
    EXPECT_EQ(Text(lines[1]), R"({"ret":null})");
    EXPECT_EQ(Text(lines[2]), R"({"ret":null})");
    EXPECT_FALSE(modal.isVisible());
}

namespace {

// A client of the driver's socket, collecting the lines it is sent.
struct DriverClient {
    QLocalSocket socket;
    QList<QJsonObject> lines;
    QByteArray buffer;

    bool connectTo(const QString& path)
    {
        // Same line splitting as in the socket test above, with every complete line kept in
        // `lines`.
        QObject::connect(&socket, &QLocalSocket::readyRead, [this] {
            buffer += socket.readAll();
            for (qsizetype nl = buffer.indexOf('\n'); nl >= 0; nl = buffer.indexOf('\n')) {
                lines << QJsonDocument::fromJson(buffer.left(nl)).object();
                buffer.remove(0, nl + 1);
            }
        });
        socket.connectToServer(path);
        return socket.waitForConnected(3000);
    }
    // Adds the newline that ends a command, and flushes so the line leaves without waiting for the
    // event loop.
    void send(const QByteArray& line)
    {
        socket.write(line + '\n');
        socket.flush();
    }
};

// Members are built in order: directory, then path, then server, and destroyed in reverse, so the
// server ends before its directory goes.
struct DriverServer {
    QTemporaryDir dir;
    QString path = dir.filePath("ui.sock");
    std::unique_ptr<UiDriverServer> server = std::make_unique<UiDriverServer>(path);
};

} // namespace

TEST(UiDriverServer, ALineSentWhileAHandlerWaitsIsHandledInsideThatWait)
{
    // The handler of a click waits as the programs do: in a modal window,
    // or polling a device between runs of the loop. The next line is sent
    // only once it waits, so it comes on its own, not with the click.
    enum class Wait { Modal, Polling };
    for (const Wait kind : {Wait::Modal, Wait::Polling}) {
        SCOPED_TRACE(kind == Wait::Modal ? "modal window" : "polling wait");
        DriverServer driver;
        ASSERT_TRUE(driver.server->listening());
        Form form;
        form.show();
        QDialog modal(&form);
        modal.setObjectName("Modal");
        // `waiting` is true only while the handler sits in its wait. `waitOver` ends the polling
        // loop.
        bool waiting = false;
        bool waitOver = false;
        QObject::connect(form.button, &QPushButton::clicked, [&] {
            waiting = true;
            if (kind == Wait::Modal) {
                modal.exec();
            } else {
                // Processing events between sleeps is what lets socket lines be handled during the
                // polling wait.
                while (!waitOver) {
                    QThread::msleep(5);
                    QCoreApplication::processEvents();
                }
            }
            waiting = false;
        });
        // Sets both, so one call ends either kind of wait.
        auto endWait = [&] {
            waitOver = true;
            modal.done(0);
        };

        DriverClient client;
        ASSERT_TRUE(client.connectTo(driver.path));
        // The operator, from inside the wait: once the handler waits, ask
        // for the windows; once that is answered, let the wait end. Without
        // an answer the wait ends after a generous bound.
        QElapsedTimer bound;
        bound.start();
        bool asked = false;
        QTimer operatorTimer;
        // On the first tick inside the wait it asks for the windows, and once any reply has
        // arrived it ends the wait. The click's reply needs the handler to return, so that first
        // reply is the listing.
        QObject::connect(&operatorTimer, &QTimer::timeout, [&] {
            if (waiting && !asked) {
                asked = true;
                client.send(R"({"ui":"windows"})");
            } else if (asked && !client.lines.isEmpty()) {
                endWait();
            }
            // Ten seconds without a reply also ends the wait, so a lost line cannot hang the test.
            if (bound.hasExpired(10000))
                endWait();
        });
        operatorTimer.start(5);
        client.send(R"({"ui":"click","path":"TfrmSample/Button"})");
        // Fifteen seconds is longer than the ten-second bound, so the bound ends the wait before
        // this check gives up.
        ASSERT_TRUE(quoritest::waitUntil([&] { return client.lines.size() >= 2; }, 15000))
            << client.lines.size() << " answers";
        operatorTimer.stop();
        // The windows were listed while the click's handler waited; the
        // click's own answer came when it returned.
        ASSERT_TRUE(client.lines[0].value("ret").isArray()) << Text(client.lines[0]);
        bool modalShown = false;
        for (const QJsonValue& w : client.lines[0].value("ret").toArray())
            modalShown |= w.toObject().value("object") == "Modal" && w.toObject().value("visible").toBool();
        // The Modal window is listed as visible only in the modal variant.
        EXPECT_EQ(modalShown, kind == Wait::Modal) << Text(client.lines[0]);
        EXPECT_EQ(Text(client.lines[1]), R"({"ret":null})");
    }
}

TEST(UiDriverServer, PromptsShownBeforeAnyClientAreReportedToTheFirstOne)
{
    DriverServer driver;
    ASSERT_TRUE(driver.server->listening());
    // A box at start, before anyone could connect.
    Prompts::current().message(QStringLiteral("quoricfg"), QStringLiteral("Cannot open device COM1"));
    EXPECT_TRUE(Prompts::current().confirmYesNo(QStringLiteral("提示"), QStringLiteral("继续吗？")));

    DriverClient first;
    ASSERT_TRUE(first.connectTo(driver.path));
    first.send(R"({"ui":"windows"})");
    // Three lines: the two held prompt reports in order, then the listing that was asked for.
    ASSERT_TRUE(quoritest::waitUntil([&] { return first.lines.size() >= 3; }));
    EXPECT_EQ(first.lines[0], QJsonObject({{"prompt", "quoricfg"}, {"text", "Cannot open device COM1"}, {"answer", "ok"}}));
    EXPECT_EQ(first.lines[1], QJsonObject({{"prompt", QStringLiteral("提示")}, {"text", QStringLiteral("继续吗？")},
                                           {"answer", "yes"}}));
    EXPECT_TRUE(first.lines[2].contains("ret"));

    // Told once: the next client hears only what it asks for.
    DriverClient second;
    ASSERT_TRUE(second.connectTo(driver.path));
    second.send(R"({"answer":"no"})");
    ASSERT_TRUE(quoritest::waitUntil([&] { return !second.lines.isEmpty(); }));
    EXPECT_EQ(Text(second.lines[0]), R"({"ret":null})");
}

// A socket another running program answers on is its own: a second server
// on that path does not take it over (its commands would go astray), and
// says why; the socket file goes with the server that made it.
TEST(UiDriverServer, LeavesASocketInUseToItsProgramAndRemovesItsOwnWhenItEnds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("ui.sock");
    auto first = std::make_unique<UiDriverServer>(path);
    ASSERT_TRUE(first->listening());

    // A second server on a path in use does not listen, and failure() gives the reason.
    UiDriverServer second(path);
    EXPECT_FALSE(second.listening());
    EXPECT_FALSE(second.failure().isEmpty());
    QLocalSocket client;
    client.connectToServer(path);
    // The connection still succeeds, and it is served by the first server.
    EXPECT_TRUE(client.waitForConnected(3000)); // still the first one's
    client.abort();

    // Destroying the server that made the socket file removes that file.
    first.reset();
    EXPECT_FALSE(QFileInfo::exists(path));
}
