#pragma once
// A test operating a program's windows through the window driver, in the
// same process, as a test from outside would: the commands and readings of
// UiDriver (platform/ui/UiDriver.h) as short helpers.
#include "platform/ui/UiDriver.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <gtest/gtest.h>
#include <string>

namespace quoritest {

inline std::string JsonText(const QJsonValue& v)
{
    if (v.isObject())
        return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
    if (v.isArray())
        return QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact).toStdString();
    return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
}

struct UiDriving {
    QJsonObject ui(const QJsonObject& command) { return UiDriver::execute(command); }
    void act(const QJsonObject& command)
    {
        const QJsonObject answer = ui(command);
        EXPECT_FALSE(answer.contains(QStringLiteral("error"))) << JsonText(command) << " -> " << JsonText(answer);
    }
    QJsonObject getAll(const QString& path) { return ui({{"ui", "get"}, {"path", path}}); }
    QJsonValue get(const QString& path) { return getAll(path).value(QStringLiteral("ret")); }
    bool enabled(const QString& path) { return getAll(path).value(QStringLiteral("enabled")).toBool(); }
    bool visible(const QString& path) { return getAll(path).value(QStringLiteral("visible")).toBool(); }
    void click(const QString& path) { act({{"ui", "click"}, {"path", path}}); }
    void select(const QString& path, int row) { act({{"ui", "select"}, {"path", path}, {"row", row}}); }
    void setText(const QString& path, const QString& text) { act({{"ui", "set"}, {"path", path}, {"text", text}}); }
    void type(const QString& path, const QString& text) { act({{"ui", "type"}, {"path", path}, {"text", text}}); }
    void key(const QString& path, const QString& key) { act({{"ui", "key"}, {"path", path}, {"key", key}}); }
    void choose(const QString& path, const QString& text) { act({{"ui", "choose"}, {"path", path}, {"text", text}}); }
    void check(const QString& path, bool on) { act({{"ui", "check"}, {"path", path}, {"on", on}}); }

    QStringList lines(const QString& path)
    {
        QStringList out;
        for (const QJsonValue& v : get(path).toArray())
            out << v.toString();
        return out;
    }
    QList<QStringList> grid(const QString& path)
    {
        QList<QStringList> rows;
        for (const QJsonValue& r : get(path).toArray()) {
            QStringList cells;
            for (const QJsonValue& c : r.toArray())
                cells << c.toString();
            rows << cells;
        }
        return rows;
    }
    // The index of the grid row with this caption, or -1.
    int rowOf(const QString& form, const QString& caption)
    {
        const QList<QStringList> rows = grid(form + "/ListView1");
        for (int r = 0; r < rows.size(); ++r)
            if (rows[r].value(0) == caption)
                return r;
        return -1;
    }
    QString valueOf(const QString& form, const QString& caption)
    {
        const int r = rowOf(form, caption);
        return r < 0 ? QStringLiteral("(no row)") : grid(form + "/ListView1")[r].value(2);
    }
    QString result(const QString& form) { return lines(form + "/StatusBar1").value(3); }
    QString lastLog(const QString& form) { return lines(form + "/Memo1").value(lines(form + "/Memo1").size() - 1); }
};

} // namespace quoritest
