#include "widgets/AccessKeys.h"

#include <QAction>
#include <QHash>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <vector>

namespace klt {

namespace {

// Where the text came from and what it was turned into, kept on the control: a text that
// still reads as it was left started from the same words, and gets the same key again
// instead of a key that depends on what came before.
constexpr const char* kTextBefore = "kltTextBeforeAccessKey";
constexpr const char* kTextAfter = "kltTextWithAccessKey";

// Index of the mark's '&' in text, -1 for none.
qsizetype MarkAt(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != QLatin1Char('&'))
            continue;
        if (text[i + 1] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

// One control that shows a caption: how to read it and how to write it.
struct Caption {
    QObject* owner;
    std::function<QString()> get;
    std::function<void(const QString&)> set;
};

Caption ForAction(QAction* action) {
    return {action, [action] { return action->text(); }, [action](const QString& t) { action->setText(t); }};
}

Caption ForMenu(QMenu* menu) {
    return {menu, [menu] { return menu->title(); }, [menu](const QString& t) { menu->setTitle(t); }};
}

Caption ForButton(QAbstractButton* button) {
    return {button, [button] { return button->text(); }, [button](const QString& t) { button->setText(t); }};
}

QString Source(const Caption& caption) {
    const QString now = caption.get();
    if (caption.owner->property(kTextAfter).toString() == now && !now.isEmpty())
        return caption.owner->property(kTextBefore).toString();
    return now;
}

bool Usable(QChar c) {
    return c.isLetterOrNumber();
}

// Candidate positions in the plain text: the first letter of each word, then every other
// letter or digit, each in reading order.
std::vector<qsizetype> Candidates(const QString& plain) {
    std::vector<qsizetype> starts;
    std::vector<qsizetype> rest;
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (!Usable(plain[i]))
            continue;
        const bool wordStart = i == 0 || !Usable(plain[i - 1]);
        (wordStart ? starts : rest).push_back(i);
    }
    starts.insert(starts.end(), rest.begin(), rest.end());
    return starts;
}

// The plain text with the '&' put in before position at.
QString Marked(const QString& plain, qsizetype at) {
    QString marked = plain;
    marked.replace(QLatin1String("&"), QLatin1String("&&"));
    // Each ampersand before the position doubled moves it on by one.
    qsizetype shift = 0;
    for (qsizetype i = 0; i < at; ++i)
        if (plain[i] == QLatin1Char('&'))
            ++shift;
    marked.insert(at + shift, QLatin1Char('&'));
    return marked;
}

// Gives the captions keys that are not in taken yet, and adds them to it.
void AssignScope(const std::vector<Caption>& captions, QSet<QChar>& taken) {
    struct Pending {
        const Caption* caption;
        QString source;
        QString plain;
    };
    std::vector<Pending> rest;
    // Keys the texts bring with them come first, in the order of the controls.
    for (const Caption& caption : captions) {
        const QString source = Source(caption);
        if (WithoutAccessKey(source).trimmed().isEmpty())
            continue;
        const QChar key = AccessKeyOf(source);
        if (!key.isNull() && !taken.contains(key)) {
            taken.insert(key);
            caption.owner->setProperty(kTextBefore, source);
            caption.owner->setProperty(kTextAfter, source);
            caption.set(source);
            continue;
        }
        rest.push_back({&caption, source, WithoutAccessKey(source)});
    }
    // The rest share out the letters still free. Taking the best letter for each in turn can
    // leave the last one with none ("Set Min", "Set DAC", "Set Max" twice, with "S", "D" and
    // "E" gone), so a caption whose letters are taken may move an earlier one to another of
    // its letters (a bipartite matching, by augmenting paths), in order of preference.
    std::vector<std::vector<std::pair<QChar, qsizetype>>> choices;
    for (const Pending& pending : rest) {
        std::vector<std::pair<QChar, qsizetype>> options;
        for (const qsizetype at : Candidates(pending.plain)) {
            const QChar key = pending.plain[at].toLower();
            const bool seen =
                std::any_of(options.begin(), options.end(), [key](const auto& o) { return o.first == key; });
            if (!taken.contains(key) && !seen)
                options.emplace_back(key, at);
        }
        choices.push_back(std::move(options));
    }
    QHash<QChar, std::size_t> holder;
    std::function<bool(std::size_t, QSet<QChar>&)> place = [&](std::size_t index, QSet<QChar>& visited) {
        for (const auto& [key, at] : choices[index]) {
            if (visited.contains(key))
                continue;
            visited.insert(key);
            if (!holder.contains(key) || place(holder.value(key), visited)) {
                holder.insert(key, index);
                return true;
            }
        }
        return false;
    };
    for (std::size_t index = 0; index < rest.size(); ++index) {
        QSet<QChar> visited;
        place(index, visited);
    }
    std::vector<qsizetype> position(rest.size(), -1);
    for (auto it = holder.constBegin(); it != holder.constEnd(); ++it) {
        taken.insert(it.key());
        for (const auto& [key, at] : choices[it.value()])
            if (key == it.key())
                position[it.value()] = at;
    }
    for (std::size_t index = 0; index < rest.size(); ++index) {
        const Pending& pending = rest[index];
        QString result = pending.plain;
        if (position[index] >= 0)
            result = Marked(pending.plain, position[index]);
        else
            result.replace(QLatin1String("&"), QLatin1String("&&"));
        pending.caption->owner->setProperty(kTextBefore, pending.source);
        pending.caption->owner->setProperty(kTextAfter, result);
        pending.caption->set(result);
    }
}

// The tab page a widget sits on, if any, below window.
QWidget* PageOf(QWidget* widget, QWidget* window) {
    for (QWidget* w = widget; w && w != window; w = w->parentWidget()) {
        QWidget* stack = w->parentWidget();
        if (qobject_cast<QStackedWidget*>(stack) && qobject_cast<QTabWidget*>(stack->parentWidget()))
            return w;
    }
    return nullptr;
}

void AssignMenu(QMenu* menu) {
    std::vector<Caption> items;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator())
            continue;
        if (QMenu* sub = action->menu()) {
            AssignMenu(sub);
            items.push_back(ForMenu(sub));
        } else {
            items.push_back(ForAction(action));
        }
    }
    QSet<QChar> taken;
    AssignScope(items, taken);
}

} // namespace

QChar AccessKeyOf(const QString& text) {
    const qsizetype at = MarkAt(text);
    return at < 0 ? QChar() : text[at + 1].toLower();
}

QString WithoutAccessKey(const QString& text) {
    QString plain;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) {
            plain += text[i + 1];
            ++i;
            continue;
        }
        plain += text[i];
    }
    return plain;
}

void AssignAccessKeys(QWidget* window) {
    if (!window)
        return;
    std::vector<Caption> common;
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        for (QAction* action : main->menuBar()->actions()) {
            if (action->isSeparator())
                continue;
            if (QMenu* menu = action->menu()) {
                AssignMenu(menu);
                common.push_back(ForMenu(menu));
            } else {
                common.push_back(ForAction(action));
            }
        }
    }
    // Buttons of this window only: a dialog that has the window as its parent is a scope
    // of its own.
    std::vector<QWidget*> pages;
    std::vector<std::vector<Caption>> onPage;
    for (QPushButton* button : window->findChildren<QPushButton*>()) {
        if (button->window() != window || button->text().isEmpty())
            continue;
        QWidget* page = PageOf(button, window);
        if (!page) {
            common.push_back(ForButton(button));
            continue;
        }
        auto it = std::find(pages.begin(), pages.end(), page);
        if (it == pages.end()) {
            pages.push_back(page);
            onPage.emplace_back();
            it = pages.end() - 1;
        }
        onPage[static_cast<std::size_t>(it - pages.begin())].push_back(ForButton(button));
    }
    QSet<QChar> commonKeys;
    AssignScope(common, commonKeys);
    for (const std::vector<Caption>& page : onPage) {
        QSet<QChar> taken = commonKeys;
        AssignScope(page, taken);
    }
}

} // namespace klt
