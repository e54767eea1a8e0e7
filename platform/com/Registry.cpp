/*
 * Keeps the registry file as a map of keys with named values, parsed from and written back to
 * bracketed sections. Every lookup goes through normalise and a lower-case map key, so the case of
 * a path matters only for what is written. load and save swap the whole map with the file,
 * escaping values on the way out; update wraps the two in an exclusive lock on a sibling file so
 * that another process's load-change-save cycle cannot interleave.
 */
#include "platform/com/Registry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace qcom {

namespace {

const QString kDefaultName = QStringLiteral("@");

// Doubling backslashes keeps a literal backslash followed by n apart from an escaped line break.
QString escape(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (QChar c : value) {
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\n')
            out += QLatin1String("\\n");
        else if (c == u'\r')
            out += QLatin1String("\\r");
        else
            out += c;
    }
    return out;
}

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // A backslash as the last character has nothing to escape and is kept as it is; any other
        // escaped character stands for itself.
        if (c != u'\\' || i + 1 == text.size()) {
            out += c;
            continue;
        }
        const QChar next = text[++i];
        if (next == u'n')
            out += u'\n';
        else if (next == u'r')
            out += u'\r';
        else
            out += next;
    }
    return out;
}

bool sameName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace

QString Registry::defaultPath()
{
    const QString fromEnv = qEnvironmentVariable("QUORI_REGISTRY");
    if (!fromEnv.isEmpty())
        return fromEnv;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty())
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/quori/registry");
}

Registry::Registry(QString path) : path_(std::move(path)) {}

QString Registry::normalise(const QString& key)
{
    QString k = key.trimmed();
    while (k.startsWith(u'\\'))
        k.remove(0, 1);
    while (k.endsWith(u'\\'))
        k.chop(1);
    return k;
}

bool Registry::load()
{
    // Cleared first, so after a failed open the object holds an empty registry rather than stale
    // keys.
    keys_.clear();
    QFile file(path_);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromUtf8(file.readAll());
    Key* current = nullptr;
    for (QStringView line : QStringView(text).split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // A header may carry blanks after its bracket (hand-edited files).
        if (const QStringView header = line.trimmed(); header.startsWith(u'[') && header.endsWith(u']')) {
            const QString key = normalise(header.mid(1, header.size() - 2).toString());
            createKey(key);
            current = &keys_[key.toLower()];
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // Lines before any header, and lines with no name before the equals sign, are ignored;
        // only the first '=' splits, so a value may contain more.
        if (!current || eq <= 0)
            continue; // not ours: skip rather than lose the rest
        QString name = line.left(eq).toString();
        if (name == kDefaultName)
            name.clear();
        // Appended directly rather than through setValue, so a name repeated in the file is kept
        // twice and value() finds the first.
        current->values.append({name, unescape(line.mid(eq + 1))});
    }
    return true;
}

bool Registry::save() const
{
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    QString text;
    for (const Key& k : keys_) {
        if (!text.isEmpty())
            text += u'\n';
        text += u'[' + k.path + QLatin1String("]\n");
        for (const auto& [name, value] : k.values)
            text += (name.isEmpty() ? kDefaultName : name) + u'=' + escape(value) + u'\n';
    }
    QSaveFile file(path_);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size())
        return false;
    // Nothing replaces the old file until commit; on any earlier return the temporary file is
    // discarded.
    return file.commit();
}

namespace {

// An exclusive lock on the registry's lock file, held while it lives.
class FileLock {
public:
    explicit FileLock(const QString& path)
    {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0)
            return;
        int rc;
        // Blocks until no other process holds the lock; a call interrupted by a signal is simply
        // retried.
        do
            rc = ::flock(fd_, LOCK_EX);
        while (rc != 0 && errno == EINTR);
        if (rc != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~FileLock()
    {
        if (fd_ >= 0)
            ::close(fd_); // releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

bool Registry::update(const std::function<void(Registry&)>& change)
{
    if (!QDir().mkpath(QFileInfo(path_).absolutePath()))
        return false;
    // Taken before load so no other writer can save between this read and the save below; released
    // when the function returns, after save.
    const FileLock lock(path_ + QStringLiteral(".lock"));
    if (!lock.held() || !load())
        return false;
    change(*this);
    return save();
}

bool Registry::hasKey(const QString& key) const { return keys_.contains(normalise(key).toLower()); }

void Registry::createKey(const QString& key)
{
    const QString k = normalise(key);
    if (k.isEmpty())
        return;
    // The stored path keeps the spelling of the first creation: createKey("clsid\x") after
    // "CLSID\X" leaves "CLSID\X".
    Key& entry = keys_[k.toLower()];
    if (entry.path.isEmpty())
        entry.path = k;
}

void Registry::setValue(const QString& key, const QString& name, const QString& value)
{
    const QString k = normalise(key);
    if (k.isEmpty())
        return;
    createKey(k);
    const QString n = name == kDefaultName ? QString() : name;
    auto& values = keys_[k.toLower()].values;
    // A match by name in any case replaces the value but keeps the name as first written.
    for (auto& entry : values) {
        if (sameName(entry.first, n)) {
            entry.second = value;
            return;
        }
    }
    values.append({n, value});
}

std::optional<QString> Registry::value(const QString& key, const QString& name) const
{
    const auto it = keys_.constFind(normalise(key).toLower());
    if (it == keys_.cend())
        return std::nullopt;
    // "@" and the empty default argument both ask for the default value; nullopt means absent,
    // unlike an empty string value.
    const QString n = name == kDefaultName ? QString() : name;
    for (const auto& entry : it->values)
        if (sameName(entry.first, n))
            return entry.second;
    return std::nullopt;
}

void Registry::removeKey(const QString& key)
{
    const QString k = normalise(key).toLower();
    if (k.isEmpty())
        return;
    // The trailing backslash spares siblings with a longer name: removing "clsid\a" removes
    // "clsid\a\x" but not "clsid\ab".
    const QString below = k + u'\\';
    for (auto it = keys_.begin(); it != keys_.end();) {
        if (it.key() == k || it.key().startsWith(below))
            it = keys_.erase(it);
        else
            ++it;
    }
}

QStringList Registry::keys() const
{
    QStringList out;
    for (const Key& k : keys_)
        out << k.path;
    return out;
}

} // namespace qcom
