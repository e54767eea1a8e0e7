/*
 * Checks that SmsCfg registers a control file named QuorismsControl.ocx in the current directory
 * only when that file exists, and that RegisterControlFile accepts only a loadable library that
 * has the registration entry and reports a non-failing result. The fixture runs each test inside a
 * scratch directory and points the module's mark file there through an environment variable. Each
 * load, registration call and unload of the copied test module therefore leaves lines that can be
 * compared. QUORI_SMS_RESULT sets the result the module reports, and it is cleared before and
 * after each test so that no value leaks into the next one.
 */
#include "engine/Quorilink.h"
#include "engine/RegisterControlFile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A scratch folder as the current directory, with the module's marks.
struct SmsCfgTest : ::testing::Test {
    QTemporaryDir dir;
    QString previous;

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = QDir::currentPath();
        // SmsCfg looks in the current directory, so it must be the scratch folder; TearDown
        // restores the previous one so that later tests do not run inside a deleted directory.
        ASSERT_TRUE(QDir::setCurrent(dir.path()));
        qputenv("QUORI_SMS_MARK_FILE", QFile::encodeName(dir.filePath("marks")));
        qunsetenv("QUORI_SMS_RESULT");
    }
    void TearDown() override
    {
        QDir::setCurrent(previous);
        qunsetenv("QUORI_SMS_MARK_FILE");
        qunsetenv("QUORI_SMS_RESULT");
    }
    QByteArray marks()
    {
        QFile f(dir.filePath("marks"));
        // A missing mark file reads as empty, which means the module was never loaded.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void placeModule(const QString& name)
    {
        ASSERT_TRUE(QFile::copy(QStringLiteral(SMS_TEST_MODULE_PATH), dir.filePath(name)));
    }
};

} // namespace

TEST_F(SmsCfgTest, RegistersTheControlFileOfTheCurrentDirectoryOnlyWhenPresent)
{
    TQuorilink control; // needs no Init
    control.SmsCfg();
    EXPECT_EQ(marks(), QByteArray());

    placeModule("QuorismsControl.ocx");
    qputenv("QUORI_SMS_RESULT", "0x80004005"); // a failure changes nothing for the caller
    control.SmsCfg();
    // Even with a failing result, the module is loaded, registered and unloaded exactly once.
    EXPECT_EQ(marks(), "registered\nunloaded\n");
}

TEST_F(SmsCfgTest, RegisterControlFileSucceedsOnlyForAWillingSelfRegisteringLibrary)
{
    placeModule("module.so");
    QFile text(dir.filePath("text.so"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a library");
    text.close();

    EXPECT_FALSE(RegisterControlFile(dir.filePath("missing.so")));
    EXPECT_FALSE(RegisterControlFile(dir.filePath("text.so")));
    EXPECT_FALSE(RegisterControlFile(QStringLiteral(NO_ENTRY_LIBRARY_PATH)));
    EXPECT_EQ(marks(), QByteArray());

    EXPECT_TRUE(RegisterControlFile(dir.filePath("module.so")));
    qputenv("QUORI_SMS_RESULT", "1");
    EXPECT_TRUE(RegisterControlFile(dir.filePath("module.so")));
    qputenv("QUORI_SMS_RESULT", "-2147467259");
    EXPECT_FALSE(RegisterControlFile(dir.filePath("module.so")));
    // Three successful loads happen, whether or not registration failed, while the three rejected
    // files leave no marks at all.
    EXPECT_EQ(marks(), QByteArray("registered\nunloaded\n").repeated(3));
}
