/*
 * Tests the real Qt dialogs behind QtPrompts by driving each one from a polling timer while the
 * prompt's own modal loop runs. A separate program is also run without a widget application.
 * whenModal must be armed before the prompt call, because that call blocks; its callback reads the
 * dialog and then clicks, accepts or closes it. The last test loads Qt's Chinese texts and checks
 * the standard button labels once the accelerator marks are stripped.
 */
#include "platform/ui/ProgramStart.h"
#include "platform/ui/QtPrompts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QRegularExpression>
#include <QTranslator>
#include <QInputDialog>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

namespace {

// Acts on the modal dialog once it is up (the prompt blocks in its own loop).
void whenModal(std::function<void(QWidget*)> act)
{
    // The timer has no parent and deletes itself once it acts. It polls every 5 ms until a modal
    // widget is active, so it does not matter how long the dialog takes to open.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            timer->stop();
            // deleteLater is used rather than delete because this lambda is running inside the
            // timer's own timeout signal.
            timer->deleteLater();
            act(modal);
        }
    });
    timer->start(5);
}

TEST(QtPrompts, ConfirmationReportsTheButtonPressed)
{
    QtPrompts prompts;
    QString shownText;
    whenModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box) {
            // On a wrong dialog the test fails but still closes it, so the prompt returns and the
            // test does not hang.
            ADD_FAILURE() << "not a message box";
            w->close();
            return;
        }
        shownText = box->text();
        // The default button is clicked, and the expectation below requires that it answers true.
        box->defaultButton()->click();
    });
    EXPECT_TRUE(prompts.confirmOkCancel(QStringLiteral("提示"), QStringLiteral("真的要复位设备吗？")));
    EXPECT_EQ(shownText, QStringLiteral("真的要复位设备吗？"));

    whenModal([](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        if (!box || !box->button(QMessageBox::No)) {
            ADD_FAILURE() << "no No button";
            w->close();
            return;
        }
        box->button(QMessageBox::No)->click();
    });
    // Clicking No must give false.
    EXPECT_FALSE(prompts.confirmYesNo({}, QStringLiteral("q")));
}

TEST(QtPrompts, InputBoxStartsWithTheInitialTextAndMasksWhenAsked)
{
    QtPrompts prompts;
    QString initial;
    whenModal([&](QWidget* w) {
        auto* dialog = qobject_cast<QInputDialog*>(w);
        if (!dialog) {
            ADD_FAILURE() << "not an input box";
            w->close();
            return;
        }
        initial = dialog->textValue();
        // The text is replaced before accepting, so the returned value is the edited text, not the
        // initial one.
        dialog->setTextValue(QStringLiteral("65001"));
        dialog->accept();
    });
    EXPECT_EQ(prompts.input(QStringLiteral("服务端口号设置"), QStringLiteral("请输入"), QStringLiteral("65000")),
              QStringLiteral("65001"));
    EXPECT_EQ(initial, QStringLiteral("65000"));

    QLineEdit::EchoMode echo = QLineEdit::Normal;
    whenModal([&](QWidget* w) {
        if (auto* dialog = qobject_cast<QInputDialog*>(w))
            echo = dialog->textEchoMode();
        // Closing dismisses the box without accepting, so maskedInput gives a false result; the
        // echo mode is read before that.
        w->close();
    });
    EXPECT_FALSE(prompts.maskedInput({}, QStringLiteral("access word")));
    EXPECT_EQ(echo, QLineEdit::Password);
}

} // namespace

TEST(QtPrompts, WithoutAWidgetApplicationNothingIsShownAndQuestionsAreCancelled)
{
    // QUORI_BUILD_BIN points at the built programs; without it, the helper is looked for beside
    // the test executable.
    QString bin = qEnvironmentVariable("QUORI_BUILD_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    QProcess program;
    program.start(bin + QStringLiteral("/quoriprompt"), {});
    // With a 30 s limit, a hang fails the assertion instead of blocking the run.
    ASSERT_TRUE(program.waitForFinished(30000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    ASSERT_EQ(program.exitStatus(), QProcess::NormalExit) << err.toStdString();
    EXPECT_EQ(program.exitCode(), 0) << err.toStdString();
    // Standard output carries one line per prompt result, while the prompt texts go to standard
    // error, as the two checks below require.
    EXPECT_EQ(out, QStringLiteral("message shown\nyes/no no\ninput cancelled\n"));
    EXPECT_TRUE(err.contains(QStringLiteral("提示: DTU不在线,不能进行远程设置"))) << err.toStdString();
    EXPECT_TRUE(err.contains(QStringLiteral("确认: 继续吗？"))) << err.toStdString();
}

// The programs load Qt's own Chinese texts at their start: the standard
// buttons of the message and input boxes read as the rest of the windows.
TEST(QtPrompts, WithQtsChineseTextsLoadedTheStandardButtonsAreChinese)
{
    // Null means the translation files are missing, and the test stops rather than comparing
    // untranslated labels.
    QTranslator* texts = ProgramStart::LoadQtChineseTexts(*qApp);
    ASSERT_NE(texts, nullptr) << "Qt's translations (qtbase_zh_CN) are not installed";
    QtPrompts prompts;

    QStringList boxButtons;
    // Labels are collected in a fixed order of standard buttons and missing ones are skipped, so
    // the list holds OK and Cancel from this box, then Yes and No from the next.
    whenModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            for (QMessageBox::StandardButton b : {QMessageBox::Ok, QMessageBox::Cancel, QMessageBox::Yes, QMessageBox::No})
                if (QAbstractButton* button = box->button(b))
                    boxButtons << button->text();
        w->close();
    });
    prompts.confirmOkCancel(QStringLiteral("提示"), QStringLiteral("真的要复位设备吗？"));
    whenModal([&](QWidget* w) {
        if (auto* box = qobject_cast<QMessageBox*>(w))
            for (QMessageBox::StandardButton b : {QMessageBox::Yes, QMessageBox::No})
                if (QAbstractButton* button = box->button(b))
                    boxButtons << button->text();
        w->close();
    });
    prompts.confirmYesNo(QStringLiteral("提示"), QStringLiteral("q"));

    QStringList inputButtons;
    whenModal([&](QWidget* w) {
        // The input box's buttons are found through its button box. Their order is not fixed here,
        // so both lists are sorted before comparing.
        if (auto* buttons = w->findChild<QDialogButtonBox*>())
            for (QAbstractButton* button : buttons->buttons())
                inputButtons << button->text();
        w->close();
    });
    prompts.input(QStringLiteral("服务端口号设置"), QStringLiteral("请输入服务端口号(1025-65535):"), QStringLiteral("65000"));

    // The translator is removed before it is deleted, so it no longer applies after this test.
    QCoreApplication::removeTranslator(texts);
    delete texts;
    // Qt's texts carry their keyboard accelerators ("&Yes" reads "是(&Y)").
    for (QString& t : boxButtons)
        t.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    // The pattern removes a "(&Y)" suffix or a bare "&": "是(&Y)" becomes "是", and "&Yes" becomes
    // "Yes".
    for (QString& t : inputButtons)
        t.remove(QRegularExpression(QStringLiteral("\\(&.\\)|&")));
    EXPECT_EQ(boxButtons, QStringList({QStringLiteral("确定"), QStringLiteral("取消"), QStringLiteral("是"), QStringLiteral("否")}));
    inputButtons.sort();
    QStringList expected{QStringLiteral("确定"), QStringLiteral("取消")};
    expected.sort();
    EXPECT_EQ(inputButtons, expected);
}
