#pragma once
#include <QString>
#include <QTemporaryDir>
#include <cstdlib>

// Points QUORI_REGISTRY at a fresh file in a temporary folder for the life
// of a test, so tests never share (or touch the user's) registry.
class TempRegistry {
public:
    TempRegistry() : path_(dir_.filePath(QStringLiteral("registry")))
    {
        setenv("QUORI_REGISTRY", path_.toLocal8Bit().constData(), 1);
    }
    ~TempRegistry() { unsetenv("QUORI_REGISTRY"); }
    TempRegistry(const TempRegistry&) = delete;
    TempRegistry& operator=(const TempRegistry&) = delete;

    const QString& path() const { return path_; }
    QString dir() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
    QString path_;
};
