#pragma once
#include <QWidget>

class QToolButton;
class RecordSetModel;

// A record navigator over a RecordSetModel: first, prior, next, last,
// insert, delete, edit, post, cancel and refresh, each button enabled when
// its action can apply. A statement the database refuses becomes the
// application's error message. The buttons take the focus when clicked, so
// that a grid's open cell editor hands over its text before the action.
// GUI thread.
class DBNavigator : public QWidget {
public:
    explicit DBNavigator(QWidget* parent = nullptr);

    void setModel(RecordSetModel* model);
    // Brings the buttons in line with the model's position and state.
    void updateButtons();

private:
    QToolButton* addButton(const char* name, const QString& glyph, const QString& hint,
                           void (RecordSetModel::*action)());

    RecordSetModel* model_ = nullptr;
    QToolButton* first_;
    QToolButton* prior_;
    QToolButton* next_;
    QToolButton* last_;
    QToolButton* insert_;
    QToolButton* delete_;
    QToolButton* edit_;
    QToolButton* post_;
    QToolButton* cancel_;
    QToolButton* refresh_;
};
