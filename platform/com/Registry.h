#pragma once
#include <QMap>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace qcom {

// The registry of classes and type libraries, kept in a text file:
//
//     [CLSID\{...}\InprocServer32]
//     @=/usr/lib/libExample.so
//     ThreadingModel=Apartment
//
// Keys are paths separated by backslashes, values are named text ("@" is
// the key's default value); both compare case-insensitively. A value's
// backslashes and line breaks are escaped. Saving writes a temporary file
// and renames it over the old one, so a reader never sees half a file.
//
// Use: load, change, save; or update(), which does the three as one step
// against other processes and threads updating the same file. Not thread
// safe; one object per use.
class Registry {
public:
    // $QUORI_REGISTRY, else $XDG_CONFIG_HOME/quori/registry, else
    // ~/.config/quori/registry.
    static QString defaultPath();

    explicit Registry(QString path = defaultPath());

    const QString& path() const { return path_; }

    // A missing file is an empty registry. False when the file exists but
    // cannot be read.
    bool load();
    // Creates the folder when needed. False when the file cannot be written.
    bool save() const;
    // Load, change, save, with the file locked for the whole of it (a lock
    // file beside it), so that two writers never lose each other's change.
    // False when any step fails; `change` then may have run, but nothing
    // was saved.
    bool update(const std::function<void(Registry&)>& change);

    bool hasKey(const QString& key) const;
    // Creates the key (and nothing above it) when missing.
    void createKey(const QString& key);
    // An empty name is the default value.
    void setValue(const QString& key, const QString& name, const QString& value);
    std::optional<QString> value(const QString& key, const QString& name = QString()) const;
    // Removes the key with every value and every key below it.
    void removeKey(const QString& key);
    // Every key, in file order (sorted).
    QStringList keys() const;

private:
    struct Key {
        QString path;                                   // as first written
        QList<std::pair<QString, QString>> values;      // name (empty = default), value
    };
    static QString normalise(const QString& key);

    QString path_;
    QMap<QString, Key> keys_; // by lower-case path
};

} // namespace qcom
