#pragma once

#include <QGroupBox>
#include <QStringList>

#include <vector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// A captioned group of radio buttons that is driven by an index, the way the sensor's
// registers think of a choice: -1 means nothing is selected. The item list is replaced as a
// whole (a language switch), which keeps the selection and tells nobody, so that a
// retranslation is never mistaken for a user's choice.
class TRadioGroup : public QGroupBox {
    Q_OBJECT
    Q_PROPERTY(QStringList items READ items WRITE setItems)
    Q_PROPERTY(int itemIndex READ itemIndex WRITE setItemIndex)
    Q_PROPERTY(int columns READ columns WRITE setColumns)

public:
    explicit TRadioGroup(QWidget* parent = nullptr);

    QStringList items() const { return items_; }
    void setItems(const QStringList& items);

    int itemIndex() const;
    // Selecting from code announces the change like a click does; selecting the item that is
    // already selected announces nothing.
    void setItemIndex(int index);

    int columns() const { return columns_; }
    void setColumns(int columns);

    QRadioButton* button(int index) const;

    // The group itself takes no focus; its buttons do. Puts them, in item order, right after
    // `previous` in the tab order and returns the last one (previous when there are none).
    QWidget* PlaceInTabOrderAfter(QWidget* previous);

signals:
    // The selection moved to index (never -1): a click, the keyboard, or setItemIndex().
    void selectionChanged(int index);

private:
    void rebuild();
    void arrange();
    void onToggled(int id, bool checked);

    QStringList items_;
    int columns_ = 1;
    bool quiet_ = false;
    QButtonGroup* buttons_;
    QGridLayout* grid_;
    std::vector<QRadioButton*> radios_;
};
