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
    // The read failures in the frame log, in order.
    QStringList readFailures(const QString& form)
    {
        QStringList out;
        for (const QString& line : lines(form + "/Memo1"))
            if (line.startsWith(QStringLiteral("[参数读取失败")))
                out << line;
        return out;
    }

    // How a text goes into a list editor: set as its edit text, or picked
    // as the item of that text (as with the mouse).
    enum class ListEntry { Set, Picked };
    // Selects the parameter grid's row with the caption and puts `text`
    // into the editor shown for it (GEdit or GComboBox); an empty text is
    // always set.
    void editRow(const QString& form, const QString& caption, const QString& text, ListEntry list = ListEntry::Set)
    {
        const int r = rowOf(form, caption);
        ASSERT_GE(r, 0) << caption.toStdString();
        select(form + "/ListView1", r);
        const QString combo = form + "/GComboBox";
        if (visible(combo) && list == ListEntry::Picked && !text.isEmpty())
            choose(combo, text);
        else if (visible(combo))
            setText(combo, text);
        else
            setText(form + "/GEdit", text);
    }
    // The text of the editor shown for the selected row.
    QString editorText(const QString& form)
    {
        const QString combo = form + "/GComboBox";
        const QJsonValue v = get(visible(combo) ? combo : form + "/GEdit");
        return v.isObject() ? v.toObject().value(QStringLiteral("text")).toString() : v.toString();
    }
};

} // namespace quoritest
