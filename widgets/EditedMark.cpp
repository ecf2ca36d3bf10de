#include "widgets/EditedMark.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QPalette>
#include <QVariant>
#include <QWidget>

#include <optional>

namespace klt {
namespace {

// What the control looked like before either mark; kept on the control itself, so that
// nobody has to know which controls were marked.
constexpr const char* kPaletteBefore = "kltPaletteBeforeEdit";
constexpr const char* kAutoFillBefore = "kltAutoFillBeforeEdit";
constexpr const char* kEdited = "kltEdited";
constexpr const char* kInvalidTip = "kltInvalidTip";
constexpr const char* kTypedTip = "kltTypedTip";
constexpr const char* kToolTipBefore = "kltToolTipBeforeInvalid";
constexpr const char* kTipKept = "kltInvalidTipKept";

// How much red goes into the ground of an invalid field: enough to stand out from the sky
// blue and a plain field, little enough that the theme's letters stay readable on it.
constexpr double kInvalidRedShare = 0.4;
const QColor kInvalidRed(230, 30, 30);

bool IsEdited(const QWidget* control) {
    return control->property(kEdited).toBool();
}

// The tool-tip a mark puts on the control: the invalid mark's message speaks first.
QString MarkTip(const QWidget* control) {
    const QVariant invalid = control->property(kInvalidTip);
    return invalid.isValid() ? invalid.toString() : control->property(kTypedTip).toString();
}

bool HasTipMark(const QWidget* control) {
    return control->property(kInvalidTip).isValid() || control->property(kTypedTip).isValid();
}

void PaintEdited(QWidget* control, QPalette& palette) {
    // The sky blue is light whatever the desktop's theme; its letters must be dark with it,
    // or a dark theme's light text would stand on it unreadable.
    if (qobject_cast<QLineEdit*>(control)) {
        palette.setColor(QPalette::Base, EditedColour());
        palette.setColor(QPalette::Text, EditedTextColour());
    } else if (qobject_cast<QComboBox*>(control)) {
        palette.setColor(QPalette::Button, EditedColour());
        palette.setColor(QPalette::Base, EditedColour());
        palette.setColor(QPalette::ButtonText, EditedTextColour());
        palette.setColor(QPalette::Text, EditedTextColour());
    } else {
        // A group's buttons draw no background of their own: filling the group colours them
        // all, while their indicators keep the colour of a field (and the field's text colour
        // for the mark inside them).
        palette.setColor(QPalette::Window, EditedColour());
        palette.setColor(QPalette::WindowText, EditedTextColour());
        palette.setColor(QPalette::ButtonText, EditedTextColour());
        control->setAutoFillBackground(true);
    }
}

// The invalid mark tints the control's own ground, not the sky blue: with the theme's own
// letters on it, whatever contrast the theme has stays.
void PaintInvalid(const QPalette& before, QPalette& palette) {
    // Each state keeps its own shades: a disabled field stays greyed.
    for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Base, InvalidColour(before.color(group, QPalette::Base)));
        palette.setColor(group, QPalette::Text, before.color(group, QPalette::Text));
    }
}

// Keeps the colours before the first mark, once.
void RememberUnmarked(QWidget* control) {
    if (control->property(kPaletteBefore).isValid())
        return;
    control->setProperty(kPaletteBefore, QVariant::fromValue(control->palette()));
    control->setProperty(kAutoFillBefore, control->autoFillBackground());
}

// Paints the control for the marks it carries, from the colours it had without them.
void Repaint(QWidget* control) {
    const QVariant stored = control->property(kPaletteBefore);
    if (!stored.isValid())
        return;
    const QPalette before = stored.value<QPalette>();
    const bool edited = IsEdited(control);
    const bool invalid = IsMarkedInvalid(control);
    const bool typed = IsMarkedTyped(control);
    control->setAutoFillBackground(control->property(kAutoFillBefore).toBool());
    if (!edited && !invalid && !typed) {
        control->setPalette(before);
        control->setProperty(kPaletteBefore, QVariant());
        control->setProperty(kAutoFillBefore, QVariant());
        return;
    }
    QPalette palette = before;
    if (edited)
        PaintEdited(control, palette);
    if (typed) {
        // The typed ground stands in for the field's own under the invalid tint, so that a
        // typed text that is no value still reads as typed.
        palette.setColor(QPalette::Base, TypedColour());
        palette.setColor(QPalette::Text, EditedTextColour());
    }
    if (invalid)
        PaintInvalid(typed ? palette : before, palette);
    control->setPalette(palette);
}

// While a mark with a tip is on, the tool-tip is its message; a hint set meanwhile (the
// language changed, the function's kind changed its hint) waits for the marks to go.
class InvalidTipKeeper : public QObject {
public:
    explicit InvalidTipKeeper(QWidget* control) : QObject(control), control_(control) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == control_ && event->type() == QEvent::ToolTipChange && !restoring_ &&
            HasTipMark(control_)) {
            const QString tip = MarkTip(control_);
            if (control_->toolTip() != tip) {
                control_->setProperty(kToolTipBefore, control_->toolTip());
                restoring_ = true;
                control_->setToolTip(tip);
                restoring_ = false;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget* control_;
    bool restoring_ = false;
};

} // namespace

QColor EditedColour() {
    return QColor(166, 202, 240);
}

QColor EditedTextColour() {
    return QColor(Qt::black);
}

QColor InvalidColour(const QColor& ground) {
    const auto mix = [](float own, float red) {
        return static_cast<float>(own * (1.0 - kInvalidRedShare) + red * kInvalidRedShare);
    };
    const QColor rgb = ground.toRgb();
    return QColor::fromRgbF(mix(rgb.redF(), kInvalidRed.redF()), mix(rgb.greenF(), kInvalidRed.greenF()),
                            mix(rgb.blueF(), kInvalidRed.blueF()));
}

void MarkEdited(QWidget* control) {
    if (!control || IsMarkedEdited(control))
        return;
    RememberUnmarked(control);
    control->setProperty(kEdited, true);
    Repaint(control);
}

bool IsMarkedEdited(const QWidget* control) {
    return control && IsEdited(control);
}

void ClearEdited(QWidget* control) {
    if (!IsMarkedEdited(control))
        return;
    control->setProperty(kEdited, QVariant());
    Repaint(control);
}

void ClearEditedWithin(QWidget* root) {
    if (!root)
        return;
    ClearEdited(root);
    for (QWidget* child : root->findChildren<QWidget*>())
        ClearEdited(child);
}

namespace {

// Puts a mark with a tip on (tip given) or takes it off (no tip), keeping the tool-tip the
// control had before the first such mark and giving it back after the last.
void SetTipMark(QWidget* control, const char* mark, const std::optional<QString>& tip) {
    if (!control || (!tip && !control->property(mark).isValid()))
        return;
    if (tip && !HasTipMark(control)) {
        RememberUnmarked(control);
        control->setProperty(kToolTipBefore, control->toolTip());
        if (!control->property(kTipKept).toBool()) {
            control->installEventFilter(new InvalidTipKeeper(control));
            control->setProperty(kTipKept, true);
        }
    }
    control->setProperty(mark, tip ? QVariant(*tip) : QVariant());
    // The tip is in place before the keeper hears of the change: it lets it be.
    if (HasTipMark(control)) {
        control->setToolTip(MarkTip(control));
    } else {
        control->setToolTip(control->property(kToolTipBefore).toString());
        control->setProperty(kToolTipBefore, QVariant());
    }
    Repaint(control);
}

} // namespace

void MarkInvalid(QWidget* control, const QString& tip) {
    SetTipMark(control, kInvalidTip, tip);
}

bool IsMarkedInvalid(const QWidget* control) {
    return control && control->property(kInvalidTip).isValid();
}

void ClearInvalid(QWidget* control) {
    SetTipMark(control, kInvalidTip, std::nullopt);
}

QColor TypedColour() {
    return QColor(255, 236, 150);
}

void MarkTyped(QWidget* control, const QString& tip) {
    SetTipMark(control, kTypedTip, tip);
}

bool IsMarkedTyped(const QWidget* control) {
    return control && control->property(kTypedTip).isValid();
}

void ClearTyped(QWidget* control) {
    SetTipMark(control, kTypedTip, std::nullopt);
}

} // namespace klt
