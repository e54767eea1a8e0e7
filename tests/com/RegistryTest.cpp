/*
 * Checks the file-backed Registry: where its default path comes from, values and case-insensitive
 * keys surviving save and load, removal of a key with everything below it but not a sibling with
 * the same prefix, save by rename with no temporary left behind, creation of missing folders,
 * section headers with trailing blanks, and two threads registering servers at once. Each test
 * works on the file of its own TempRegistry.
 */
#include "TempRegistry.h"
#include "platform/com/Registry.h"
#include "platform/com/ServerRegistration.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unistd.h>

using namespace qcom;

namespace {

// Gives an empty array when the file cannot be opened.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(Registry, PathComesFromTheEnvironment)
{
    TempRegistry temp;
    // While temp is alive the default path is its file.
    EXPECT_EQ(Registry::defaultPath(), temp.path());

    // Without QUORI_REGISTRY the path falls back to XDG_CONFIG_HOME plus "/quori/registry", and
    // without that to ~/.config/quori/registry.
    unsetenv("QUORI_REGISTRY");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    setenv("XDG_CONFIG_HOME", "/tmp/xdg-example", 1);
    EXPECT_EQ(Registry::defaultPath(), QStringLiteral("/tmp/xdg-example/quori/registry"));
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(Registry::defaultPath(), QDir::homePath() + QStringLiteral("/.config/quori/registry"));
    // Puts back the caller's XDG_CONFIG_HOME, if it had one, so later tests see it unchanged.
    if (!oldXdg.isNull())
        setenv("XDG_CONFIG_HOME", oldXdg.constData(), 1);
}

TEST(Registry, ValuesSurviveTheFileAndKeysCompareWithoutCase)
{
    TempRegistry temp;
    {
        Registry reg;
        // Loading when no file exists succeeds with no keys.
        ASSERT_TRUE(reg.load()); // no file yet: empty
        EXPECT_TRUE(reg.keys().isEmpty());
        // An empty value name sets the key's default value, which the file shows as "@=".
        reg.setValue(QStringLiteral("CLSID\\{AB}"), QString(), QStringLiteral("Example Control"));
        reg.setValue(QStringLiteral("CLSID\\{AB}\\InprocServer32"), QString(), QStringLiteral("/opt/x y/lib.so"));
        reg.setValue(QStringLiteral("CLSID\\{AB}\\InprocServer32"), QStringLiteral("ThreadingModel"), QStringLiteral("Apartment"));
        // A value holding a backslash, a newline, '=', a carriage return and brackets must read
        // back exactly as set.
        reg.setValue(QStringLiteral("Odd"), QStringLiteral("Text"), QStringLiteral("a\\b\nc=d\r [e]"));
        reg.createKey(QStringLiteral("CLSID\\{AB}\\Control"));
        ASSERT_TRUE(reg.save());
    }
    const QByteArray text = readFile(temp.path());
    // Each key is a bracketed section with its default value first; the blank inside the path is
    // written as it is.
    EXPECT_TRUE(text.contains("[CLSID\\{AB}\\InprocServer32]\n@=/opt/x y/lib.so\nThreadingModel=Apartment\n")) << text.constData();

    Registry reg;
    ASSERT_TRUE(reg.load());
    EXPECT_EQ(reg.value(QStringLiteral("clsid\\{ab}\\inprocserver32")), QStringLiteral("/opt/x y/lib.so"));
    // Leading and trailing backslashes on the key and the case of the value name make no
    // difference.
    EXPECT_EQ(reg.value(QStringLiteral("\\CLSID\\{AB}\\InprocServer32\\"), QStringLiteral("threadingmodel")), QStringLiteral("Apartment"));
    EXPECT_EQ(reg.value(QStringLiteral("Odd"), QStringLiteral("Text")), QStringLiteral("a\\b\nc=d\r [e]"));
    EXPECT_TRUE(reg.hasKey(QStringLiteral("CLSID\\{AB}\\Control")));
    // A key made by createKey exists but holds no default value.
    EXPECT_FALSE(reg.value(QStringLiteral("CLSID\\{AB}\\Control")).has_value());
    EXPECT_FALSE(reg.value(QStringLiteral("Missing")).has_value());

    // "@" as the value name is the same as the empty name.
    reg.setValue(QStringLiteral("CLSID\\{AB}"), QStringLiteral("@"), QStringLiteral("Renamed"));
    EXPECT_EQ(reg.value(QStringLiteral("CLSID\\{AB}")), QStringLiteral("Renamed"));
}

TEST(Registry, RemoveTakesTheKeyAndEverythingBelowOnly)
{
    TempRegistry temp;
    Registry reg;
    reg.setValue(QStringLiteral("CLSID\\{AB}"), QString(), QStringLiteral("a"));
    reg.setValue(QStringLiteral("CLSID\\{AB}\\InprocServer32"), QString(), QStringLiteral("b"));
    // "{AB}X" begins with the text of "{AB}", so removal must match whole key names and not a bare
    // prefix.
    reg.setValue(QStringLiteral("CLSID\\{AB}X"), QString(), QStringLiteral("sibling with the same prefix"));
    reg.setValue(QStringLiteral("CLSID\\{CD}"), QString(), QStringLiteral("c"));
    reg.removeKey(QStringLiteral("clsid\\{ab}"));
    ASSERT_TRUE(reg.save());

    Registry back;
    ASSERT_TRUE(back.load());
    EXPECT_EQ(back.keys(), QStringList({QStringLiteral("CLSID\\{AB}X"), QStringLiteral("CLSID\\{CD}")}));
}

TEST(Registry, SaveReplacesTheFileByRename)
{
    TempRegistry temp;
    Registry reg;
    reg.setValue(QStringLiteral("A"), QString(), QStringLiteral("first"));
    ASSERT_TRUE(reg.save());
    const QByteArray first = readFile(temp.path());

    // A second name for the old file: an in-place write would change what
    // it shows, a rename leaves it alone.
    const QString keep = temp.dir() + QStringLiteral("/old");
    // A hard link gives the old file a second name that a rename of the main path does not touch.
    ASSERT_EQ(::link(QFile::encodeName(temp.path()).constData(), QFile::encodeName(keep).constData()), 0);
    reg.setValue(QStringLiteral("A"), QString(), QStringLiteral("second"));
    ASSERT_TRUE(reg.save());
    EXPECT_EQ(readFile(keep), first);
    EXPECT_TRUE(readFile(temp.path()).contains("@=second"));
    // No temporary file is left beside it.
    EXPECT_EQ(QDir(temp.dir()).entryList(QDir::Files | QDir::Hidden), QStringList({QStringLiteral("old"), QStringLiteral("registry")}));
}

TEST(Registry, SaveCreatesTheFolder)
{
    TempRegistry temp;
    // Three folders on this path do not exist yet.
    Registry reg(temp.dir() + QStringLiteral("/deeper/still/registry"));
    reg.setValue(QStringLiteral("K"), QString(), QStringLiteral("v"));
    ASSERT_TRUE(reg.save());
    Registry back(reg.path());
    ASSERT_TRUE(back.load());
    EXPECT_EQ(back.value(QStringLiteral("K")), QStringLiteral("v"));
}

TEST(Registry, ASectionHeaderWithTrailingBlanksIsRecognised)
{
    TempRegistry temp;
    QFile file(temp.path());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One header ends in a space, the other in a tab followed by CRLF.
    file.write("[CLSID\\{AB}] \n@=spaced\n[Other]\t\r\nName=tabbed\n");
    file.close();

    Registry reg;
    ASSERT_TRUE(reg.load());
    EXPECT_EQ(reg.value(QStringLiteral("CLSID\\{AB}")), QStringLiteral("spaced"));
    EXPECT_EQ(reg.value(QStringLiteral("Other"), QStringLiteral("Name")), QStringLiteral("tabbed"));
}

TEST(Registry, TwoServersRegisteringAtOnceBothEndUpInTheFile)
{
    TempRegistry temp;
    const auto registration = [](const char* clsid, const char* name) {
        ClassRegistration cls;
        cls.clsid = *GUID::parse(QString::fromLatin1(clsid));
        cls.name = QString::fromLatin1(name);
        cls.progId = QStringLiteral("Race.") + cls.name;
        cls.threadingModel = QStringLiteral("Apartment");
        return cls;
    };
    const ClassRegistration first = registration("{11111111-2222-3333-4444-555555555555}", "First");
    const ClassRegistration second = registration("{66666666-7777-8888-9999-000000000000}", "Second");

    // The file is removed every round so both threads start from nothing; 200 rounds give the
    // overlap many chances.
    for (int round = 0; round < 200; ++round) {
        QFile::remove(temp.path());
        std::atomic<int> ready{0};
        HRESULT results[2] = {E_FAIL, E_FAIL};
        const auto registerOne = [&](int index, const ClassRegistration& cls, const QString& path) {
            // Each thread spins until both have started, so the two registerServer calls overlap
            // as closely as possible.
            ++ready;
            while (ready.load() < 2) {
            }
            // Each thread writes only its own slot, and the joins come before the results are
            // read.
            results[index] = registerServer(cls, path);
        };
        std::thread a(registerOne, 0, std::cref(first), QStringLiteral("/opt/first.so"));
        std::thread b(registerOne, 1, std::cref(second), QStringLiteral("/opt/second.so"));
        a.join();
        b.join();
        ASSERT_EQ(results[0], S_OK);
        ASSERT_EQ(results[1], S_OK);

        Registry reg;
        ASSERT_TRUE(reg.load());
        // Both entries present means neither save dropped the other thread's class.
        ASSERT_EQ(reg.value(QStringLiteral("CLSID\\") + first.clsid.toString() + QStringLiteral("\\InprocServer32")),
                  QStringLiteral("/opt/first.so")) << "round " << round;
        ASSERT_EQ(reg.value(QStringLiteral("CLSID\\") + second.clsid.toString() + QStringLiteral("\\InprocServer32")),
                  QStringLiteral("/opt/second.so")) << "round " << round;
    }
}
