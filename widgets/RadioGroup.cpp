#include "widgets/RadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QRadioButton>

#include <algorithm>

TRadioGroup::TRadioGroup(QWidget* parent)
    : QGroupBox(parent), buttons_(new QButtonGroup(this)), grid_(new QGridLayout(this)) {
    grid_->setContentsMargins(6, 2, 6, 4);
    grid_->setVerticalSpacing(0);
    buttons_->setExclusive(true);
    connect(buttons_, &QButtonGroup::idToggled, this, &TRadioGroup::onToggled);
}

void TRadioGroup::setItems(const QStringList& items) {
    const int keep = itemIndex();
    items_ = items;
    quiet_ = true;
    if (static_cast<int>(radios_.size()) == items_.size()) {
        // Same count (the usual retranslation): rename in place, so focus and selection stay put.
        for (int i = 0; i < items_.size(); ++i)
            radios_[static_cast<std::size_t>(i)]->setText(items_[i]);
    } else {
        rebuild();
        if (keep >= 0 && keep < items_.size())
            radios_[static_cast<std::size_t>(keep)]->setChecked(true);
    }
    quiet_ = false;
}

int TRadioGroup::itemIndex() const {
    return buttons_->checkedId();
}

void TRadioGroup::setItemIndex(int index) {
    if (index == itemIndex())
        return;
    if (index >= 0 && index < static_cast<int>(radios_.size())) {
        radios_[static_cast<std::size_t>(index)]->setChecked(true);
        return;
    }
    // An exclusive group refuses to uncheck its last button; lift that for a moment.
    quiet_ = true;
    buttons_->setExclusive(false);
    for (QRadioButton* radio : radios_)
        radio->setChecked(false);
    buttons_->setExclusive(true);
    quiet_ = false;
}

void TRadioGroup::setColumns(int columns) {
    columns_ = std::max(1, columns);
    arrange();
}

QRadioButton* TRadioGroup::button(int index) const {
    if (index < 0 || index >= static_cast<int>(radios_.size()))
        return nullptr;
    return radios_[static_cast<std::size_t>(index)];
}

QWidget* TRadioGroup::PlaceInTabOrderAfter(QWidget* previous) {
    for (QRadioButton* radio : radios_) {
        QWidget::setTabOrder(previous, radio);
        previous = radio;
    }
    return previous;
}

void TRadioGroup::rebuild() {
    for (QRadioButton* radio : radios_) {
        buttons_->removeButton(radio);
        delete radio;
    }
    radios_.clear();
    for (int i = 0; i < items_.size(); ++i) {
        auto* radio = new QRadioButton(items_[i], this);
        buttons_->addButton(radio, i);
        radios_.push_back(radio);
    }
    arrange();
}

void TRadioGroup::arrange() {
    for (QRadioButton* radio : radios_)
        grid_->removeWidget(radio);
    // Items run down the first column, then down the next, as a list reads.
    const int count = static_cast<int>(radios_.size());
    const int rows = std::max(1, (count + columns_ - 1) / columns_);
    for (int i = 0; i < count; ++i)
        grid_->addWidget(radios_[static_cast<std::size_t>(i)], i % rows, i / rows);
}

void TRadioGroup::onToggled(int id, bool checked) {
    // Only the newly checked button speaks; the one that lost the check stays silent, so a
    // move from one item to another is one change, not two.
    if (checked && !quiet_)
        emit selectionChanged(id);
}
