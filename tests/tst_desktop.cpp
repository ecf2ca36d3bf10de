// The program at home on a desktop: Qt's own dialogs in the chosen language, the standard
// shortcuts, an access key on every menu item and button with none used twice where one
// Alt+letter reaches both, the manual, and readable colours under a dark palette.

#include "app/AboutForm.h"
#include "app/ComPortSelectForm.h"
#include "app/DisconnectWarningForm.h"
#include "app/FileCommentForm.h"
#include "app/LanguageSelect.h"
#include "app/MainForm.h"
#include "app/ManualForm.h"
#include "app/OpenParametersForm.h"
#include "app/SensorTestDlg.h"
#include "i18n/FileTexts.h"
#include "support/MainFormRig.h"
#include "widgets/AccessKeys.h"
#include "widgets/EditedMark.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QTextBrowser>
#include <QVBoxLayout>

#include <functional>
#include <memory>
#include <vector>

using klt::AccessKeyOf;
using klt::Messages;
using klt::WithoutAccessKey;
using klt::test::MainFormRig;

namespace {

QString acceptButtonText(QFileDialog* dialog) {
    auto* box = dialog->findChild<QDialogButtonBox*>();
    if (!box)
        return QStringLiteral("<no buttons>");
    QPushButton* accept = box->button(
        dialog->acceptMode() == QFileDialog::AcceptSave ? QDialogButtonBox::Save : QDialogButtonBox::Open);
    return accept ? WithoutAccessKey(accept->text()) : QStringLiteral("<no accept button>");
}

QStringList yesNoTexts() {
    const auto box =
        Messages::makeBox(nullptr, {QStringLiteral("?"), QStringLiteral("?"), Messages::Buttons::YesNo});
    return {WithoutAccessKey(box->button(QMessageBox::Yes)->text()),
            WithoutAccessKey(box->button(QMessageBox::No)->text())};
}

// One set of captions that one Alt+letter could reach together.
struct Scope {
    QString name;
    QStringList captions;
};

// What must not clash in a window, gathered from what the user sees: each menu on its own;
// in a main window the menu bar, the buttons off the tab pages and one page's buttons.
std::vector<Scope> scopesOf(QWidget* window) {
    std::vector<Scope> scopes;
    QStringList common;
    std::function<void(QMenu*)> addMenu = [&](QMenu* menu) {
        Scope scope{menu->objectName(), {}};
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            scope.captions << action->text();
            if (action->menu())
                addMenu(action->menu());
        }
        scopes.push_back(scope);
    };
    if (auto* main = qobject_cast<QMainWindow*>(window))
        for (QAction* action : main->menuBar()->actions()) {
            common << action->text();
            if (action->menu())
                addMenu(action->menu());
        }
    QList<QWidget*> pages;
    if (auto* tabs = window->findChild<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            pages << tabs->widget(i);
    const auto pageOf = [&pages](QWidget* widget) -> QWidget* {
        for (QWidget* page : pages)
            if (page->isAncestorOf(widget))
                return page;
        return nullptr;
    };
    for (QPushButton* button : window->findChildren<QPushButton*>())
        if (button->window() == window && !pageOf(button) && !button->text().isEmpty())
            common << button->text();
    scopes.push_back({window->objectName(), common});
    for (QWidget* page : pages) {
        Scope scope{window->objectName() + QLatin1Char('/') + page->objectName(), common};
        for (QPushButton* button : page->findChildren<QPushButton*>())
            if (!button->text().isEmpty())
                scope.captions << button->text();
        scopes.push_back(scope);
    }
    return scopes;
}

// Empty when every caption has a key of its own; otherwise says what is wrong.
QString accessKeyProblems(const Scope& scope) {
    QStringList problems;
    QHash<QChar, QString> seen;
    for (const QString& caption : scope.captions) {
        const QChar key = AccessKeyOf(caption);
        if (key.isNull()) {
            problems << QStringLiteral("\"%1\" has no key").arg(caption);
            continue;
        }
        if (seen.contains(key))
            problems << QStringLiteral("\"%1\" and \"%2\" share %3").arg(seen[key], caption, key);
        seen.insert(key, caption);
    }
    return problems.isEmpty() ? QString()
                              : scope.name + QStringLiteral(": ") + problems.join(QStringLiteral("; "));
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& colour) {
    const auto channel = [](double c) {
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// A dark desktop theme as Fusion draws it: light text on dark grounds.
QPalette darkPalette() {
    QPalette dark(QColor(53, 53, 53), QColor(42, 42, 42));
    dark.setColor(QPalette::WindowText, QColor(230, 230, 230));
    dark.setColor(QPalette::Text, QColor(230, 230, 230));
    dark.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    dark.setColor(QPalette::Base, QColor(30, 30, 30));
    return dark;
}

// Keeps the application's palette for the length of a test.
struct PaletteScope {
    QPalette before = QApplication::palette();
    explicit PaletteScope(const QPalette& palette) { QApplication::setPalette(palette); }
    ~PaletteScope() { QApplication::setPalette(before); }
};

} // namespace

class TestDesktop : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        Messages::setResponder(nullptr);
        Messages::setDialogResponder(nullptr);
    }

    // A yes/no question (Restore Factory Settings) starts something the sensor cannot take
    // back: Enter and Escape answer No.
    void yesNoQuestion_enterAndEscapeAnswerNo() {
        const auto box =
            Messages::makeBox(nullptr, {QStringLiteral("?"), QStringLiteral("?"), Messages::Buttons::YesNo});
        QCOMPARE(box->defaultButton(), box->button(QMessageBox::No));
        QCOMPARE(box->escapeButton(), box->button(QMessageBox::No));
    }

    // Qt's own words follow the language the user chose, at start-up and through the menu.
    void qtDialogs_speakTheChosenLanguage() {
        MainFormRig rig(1);
        TMainForm& form = rig.form();
        auto* open = form.findChild<QFileDialog*>(QStringLiteral("OpenDialog"));
        auto* save = form.findChild<QFileDialog*>(QStringLiteral("SaveDialog"));
        QCOMPARE(acceptButtonText(open), QStringLiteral("Öffnen"));
        QCOMPARE(acceptButtonText(save), QStringLiteral("Speichern"));
        QCOMPARE(yesNoTexts(), (QStringList{"Ja", "Nein"}));

        form.findChild<QAction*>(QStringLiteral("English"))->trigger();
        QCOMPARE(acceptButtonText(open), QStringLiteral("Open"));
        QCOMPARE(acceptButtonText(save), QStringLiteral("Save"));
        QCOMPARE(yesNoTexts(), (QStringList{"Yes", "No"}));

        form.findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
        QCOMPARE(acceptButtonText(save), QStringLiteral("Speichern"));
        QCOMPARE(yesNoTexts(), (QStringList{"Ja", "Nein"}));
    }

    void shortcuts_openTheirDialogs_data() {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("Ctrl+O opens") << int(Qt::Key_O) << int(Qt::ControlModifier) << "OpenDialog";
        QTest::newRow("Ctrl+S saves as") << int(Qt::Key_S) << int(Qt::ControlModifier) << "SaveDialog";
        QTest::newRow("Ctrl+P prints") << int(Qt::Key_P) << int(Qt::ControlModifier) << "PrintPreview";
        QTest::newRow("F1 shows the manual") << int(Qt::Key_F1) << int(Qt::NoModifier) << "TManualForm";
        QTest::newRow("Ctrl+Q quits") << int(Qt::Key_Q) << int(Qt::ControlModifier) << "";
    }

    void shortcuts_openTheirDialogs() {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        QFETCH(QString, dialog);
        MainFormRig rig(0);
        TMainForm& form = rig.form();
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        // A sensor in demo mode, so that the file items are enabled: the first poll finds it,
        // the next one connects it.
        for (int poll = 0; poll < 3 && !form.SensorConnected; ++poll)
            QVERIFY(rig.poll());
        QVERIFY(form.SensorConnected);

        QStringList shown;
        Messages::setDialogResponder([&shown](QDialog& d) {
            shown << d.objectName();
            return int(QDialog::Rejected);
        });
        QTest::keyClick(&form, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
        if (dialog == QLatin1String("TManualForm")) {
            auto* manual = form.findChild<TManualForm*>();
            QVERIFY2(manual && manual->isVisible(), "no manual window");
        } else if (dialog.isEmpty()) {
            QVERIFY2(!form.isVisible(), "the window is still open");
        } else {
            QCOMPARE(shown, QStringList{dialog});
        }
    }

    // Every menu item and button has an access key, and no two that one Alt+letter reaches
    // together share one, in every window and both languages.
    void accessKeys_oneEachNoneTwice_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("window");
        for (int language : {0, 1})
            for (const char* window :
                 {"TMainForm", "TComPortSelectForm", "TLanguageSelect", "TFileCommentForm",
                  "TOpenParametersForm", "TDisconnectWarningForm", "TSensorTestDlg", "TManualForm", "OK box",
                  "Yes/No box", "Yes/No/Cancel box"})
                QTest::addRow("%s %s", window, language == 0 ? "en" : "de")
                    << language << QString::fromLatin1(window);
    }

    void accessKeys_oneEachNoneTwice() {
        QFETCH(int, language);
        QFETCH(QString, window);
        MainFormRig rig(language);
        TMainForm& form = rig.form();
        const auto lang = static_cast<std::uint8_t>(language);
        std::unique_ptr<QWidget> other;
        if (window == QLatin1String("TComPortSelectForm")) {
            auto dialog = std::make_unique<TComPortSelectForm>(rig.services());
            dialog->SetTexts(lang);
            other = std::move(dialog);
        } else if (window == QLatin1String("TLanguageSelect")) {
            other = std::make_unique<TLanguageSelect>();
        } else if (window == QLatin1String("TFileCommentForm")) {
            other = std::make_unique<TFileCommentForm>(lang);
        } else if (window == QLatin1String("TOpenParametersForm")) {
            other = std::make_unique<TOpenParametersForm>(lang);
        } else if (window == QLatin1String("TDisconnectWarningForm")) {
            other = std::make_unique<TDisconnectWarningForm>(
                *form.AnalogCom(), [](QObject*) { return std::optional<bool>(false); });
        } else if (window == QLatin1String("TSensorTestDlg")) {
            other = std::make_unique<TSensorTestDlg>(lang);
        } else if (window == QLatin1String("TManualForm")) {
            auto manual = std::make_unique<TManualForm>();
            manual->SetLanguage(lang);
            other = std::move(manual);
        } else if (window.endsWith(QLatin1String("box"))) {
            namespace texts = klt::i18n::files;
            Messages::Request request{QStringLiteral("?"), QStringLiteral("?")};
            if (window.startsWith(QLatin1String("Yes/No/Cancel"))) {
                request.buttons = Messages::Buttons::YesNoCancel;
                // Captions of the program's own, as the question before quitting has them.
                request.buttonTexts = {klt::i18n::Tr(texts::kYesButton, lang),
                                       klt::i18n::Tr(texts::kNoButton, lang)};
            } else if (window.startsWith(QLatin1String("Yes/No"))) {
                request.buttons = Messages::Buttons::YesNo;
            }
            other = Messages::makeBox(nullptr, request);
        }
        QWidget* target = other ? other.get() : &form;
        QVERIFY2(target->objectName() == window || window.endsWith(QLatin1String("box")),
                 qPrintable(target->objectName()));
        QStringList problems;
        int captions = 0;
        for (const Scope& scope : scopesOf(target)) {
            captions += int(scope.captions.size());
            if (const QString problem = accessKeyProblems(scope); !problem.isEmpty())
                problems << problem;
        }
        QVERIFY2(captions > 0, "no menu item or button found");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(QLatin1Char('\n'))));
    }

    // The keys follow the texts: switching back gives the same keys as a fresh start, and the
    // main window's keys are not left over from the other language.
    void accessKeys_afterSwitchingBack_areThoseOfAFreshStart() {
        MainFormRig fresh(0);
        MainFormRig switched(0);
        switched.form().findChild<QAction*>(QStringLiteral("Deutsch"))->trigger();
        switched.form().findChild<QAction*>(QStringLiteral("English"))->trigger();
        const auto captions = [](TMainForm& form) {
            QStringList all;
            for (const Scope& scope : scopesOf(&form))
                all << scope.captions;
            return all;
        };
        QCOMPARE(captions(switched.form()), captions(fresh.form()));
    }

    void accessKeyText_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("plain");
        QTest::newRow("none") << "Set Min"
                              << ""
                              << "Set Min";
        QTest::newRow("first letter") << "&File"
                                      << "f"
                                      << "File";
        QTest::newRow("inside a word") << "I&nfo..."
                                       << "n"
                                       << "Info...";
        QTest::newRow("umlaut") << "&Öffnen..."
                                << "ö"
                                << "Öffnen...";
        QTest::newRow("literal ampersand") << "Save && &Quit"
                                           << "q"
                                           << "Save & Quit";
        QTest::newRow("only a literal ampersand") << "A && B"
                                                  << ""
                                                  << "A & B";
    }

    void accessKeyText() {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(QString, plain);
        QCOMPARE(AccessKeyOf(text).isNull() ? QString() : QString(AccessKeyOf(text)), key);
        QCOMPARE(WithoutAccessKey(text), plain);
    }

    // Buttons with the same words on one page still get keys of their own; an ampersand
    // that belongs to the words stays one.
    void accessKeys_twinButtonsAndLiteralAmpersands() {
        QDialog dialog;
        auto* layout = new QVBoxLayout(&dialog);
        QList<QPushButton*> buttons;
        for (const char* text : {"Set Min", "Set Min", "Save && Quit", "Set Min"}) {
            buttons << new QPushButton(QString::fromLatin1(text), &dialog);
            layout->addWidget(buttons.back());
        }
        klt::AssignAccessKeys(&dialog);
        QSet<QChar> keys;
        for (QPushButton* button : buttons) {
            QVERIFY2(!AccessKeyOf(button->text()).isNull(), qPrintable(button->text()));
            keys.insert(AccessKeyOf(button->text()));
        }
        QCOMPARE(keys.size(), buttons.size());
        QCOMPARE(WithoutAccessKey(buttons[0]->text()), QStringLiteral("Set Min"));
        QCOMPARE(WithoutAccessKey(buttons[2]->text()), QStringLiteral("Save & Quit"));
        // Run again over unchanged texts: nothing moves.
        const QString before = buttons[3]->text();
        klt::AssignAccessKeys(&dialog);
        QCOMPARE(buttons[3]->text(), before);
    }

    void manual_showsTheUserSectionsInTheLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("caption");
        QTest::newRow("English") << 0 << "Parameter files"
                                 << "KLT-Analog-Config Manual";
        QTest::newRow("German") << 1 << "Parameterdateien"
                                << "KLT-Analog-Config Handbuch";
    }

    void manual_showsTheUserSectionsInTheLanguage() {
        QFETCH(int, language);
        QFETCH(QString, heading);
        QFETCH(QString, caption);
        MainFormRig rig(language);
        TMainForm& form = rig.form();
        form.findChild<QAction*>(QStringLiteral("HelpManualItem"))->trigger();
        auto* manual = form.findChild<TManualForm*>();
        QVERIFY(manual && manual->isVisible());
        QCOMPARE(manual->windowTitle(), caption);
        const QString text = manual->findChild<QTextBrowser*>(QStringLiteral("ManualText"))->toPlainText();
        QVERIFY2(text.contains(heading), qPrintable(text.left(200)));
        // The build's and the developer's sections stay out of the user's manual.
        QVERIFY(!text.contains(QLatin1String("apt-get")));
        QVERIFY(!text.contains(QLatin1String("sensor-emulator")));
        // The access code of the factory pages is for factory staff only.
        QVERIFY(!text.contains(QLatin1String("FactoryKey=")));
        manual->close();
    }

    // The sky blue of an edited field brings its own dark text, so a light theme text colour
    // does not end up on it.
    void darkPalette_editedFieldStaysReadable() {
        PaletteScope dark(darkPalette());
        MainFormRig rig(0);
        auto* edit = rig.form().findChild<QLineEdit*>(QStringLiteral("Output1StartOut"));
        QVERIFY(edit);
        klt::MarkEdited(edit);
        const QPalette palette = edit->palette();
        const double ratio = contrast(palette.color(QPalette::Text), palette.color(QPalette::Base));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1 : 1").arg(ratio)));
        klt::ClearEdited(edit);
        QCOMPARE(edit->palette().color(QPalette::Text), darkPalette().color(QPalette::Text));
    }

    // The invalid mark tints the theme's own ground: readable under a light and a dark
    // theme, apart from both the plain and the sky-blue field, over the edited mark too; the
    // edited colours come back when it goes, and the theme's when both have gone.
    void invalidMark_followsThePalette_data() {
        QTest::addColumn<bool>("dark");
        QTest::addColumn<bool>("edited");
        QTest::newRow("light") << false << false;
        QTest::newRow("light, over the edited mark") << false << true;
        QTest::newRow("dark") << true << false;
        QTest::newRow("dark, over the edited mark") << true << true;
    }
    void invalidMark_followsThePalette() {
        QFETCH(bool, dark);
        QFETCH(bool, edited);
        PaletteScope scope(dark ? darkPalette() : QApplication::palette());
        MainFormRig rig(0);
        auto* edit = rig.form().findChild<QLineEdit*>(QStringLiteral("Output1StartOut"));
        QVERIFY(edit);
        const QPalette plain = edit->palette();
        if (edited)
            klt::MarkEdited(edit);
        klt::MarkInvalid(edit, QStringLiteral("Please enter a valid start value"));
        // As the user types in it: enabled, in the active window.
        const QPalette palette = edit->palette();
        const QColor ground = palette.color(QPalette::Active, QPalette::Base);
        const double ratio = contrast(palette.color(QPalette::Active, QPalette::Text), ground);
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1 : 1").arg(ratio)));
        QVERIFY(ground != plain.color(QPalette::Active, QPalette::Base));
        QVERIFY(ground != klt::EditedColour());
        QCOMPARE(ground.lightnessF() < 0.5, dark);

        klt::ClearInvalid(edit);
        QCOMPARE(edit->palette().color(QPalette::Base),
                 edited ? klt::EditedColour() : plain.color(QPalette::Base));
        klt::ClearEdited(edit);
        QCOMPARE(edit->palette().color(QPalette::Base), plain.color(QPalette::Base));
        QCOMPARE(edit->palette().color(QPalette::Text), plain.color(QPalette::Text));
    }

    // While the mark is on, the tool-tip is its message, even when the window puts the
    // field's hint in meanwhile (a language switch); the latest hint comes back afterwards.
    void invalidMark_hintSetMeanwhileComesBack() {
        QLineEdit edit;
        edit.setToolTip(QStringLiteral("Output at start position"));
        klt::MarkInvalid(&edit, QStringLiteral("Please enter a valid start value"));
        QCOMPARE(edit.toolTip(), QStringLiteral("Please enter a valid start value"));
        edit.setToolTip(QStringLiteral("Ausgangswert für Startposition"));
        QCOMPARE(edit.toolTip(), QStringLiteral("Please enter a valid start value"));
        klt::MarkInvalid(&edit, QString::fromUtf8("Bitte geben Sie einen gültigen Startwert ein"));
        QCOMPARE(edit.toolTip(), QString::fromUtf8("Bitte geben Sie einen gültigen Startwert ein"));
        klt::ClearInvalid(&edit);
        QCOMPARE(edit.toolTip(), QStringLiteral("Ausgangswert für Startposition"));
        QVERIFY(!klt::IsMarkedInvalid(&edit));
    }

    // The port dialog's grey comes from the palette: dark under a dark theme, with its text
    // readable on it.
    void darkPalette_portDialogFollowsIt_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light") << false;
        QTest::newRow("dark") << true;
    }

    void darkPalette_portDialogFollowsIt() {
        QFETCH(bool, dark);
        PaletteScope scope(dark ? darkPalette() : QApplication::palette());
        klt::test::Sandbox sandbox;
        TComPortSelectForm dialog(sandbox.services());
        const QPalette palette = dialog.palette();
        const QColor ground = palette.color(QPalette::Window);
        QCOMPARE(ground.lightnessF() < 0.5, dark);
        const double text = contrast(palette.color(QPalette::WindowText), ground);
        QVERIFY2(text >= 4.5, qPrintable(QStringLiteral("prompt contrast %1 : 1").arg(text)));
        auto* list = dialog.findChild<QListWidget*>(QStringLiteral("ComListe"));
        const double entries =
            contrast(list->palette().color(QPalette::Text), list->palette().color(QPalette::Base));
        QVERIFY2(entries >= 4.5, qPrintable(QStringLiteral("list contrast %1 : 1").arg(entries)));
    }

    // Texts drawn in colours of their own stay readable on the ground they stand on, when
    // the theme's text colour is light.
    void darkPalette_fixedColoursStayReadable_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("label");
        for (const char* label : {"Label1", "NoticeLabel", "CloseLabel"})
            QTest::addRow("About %s", label) << "TAboutForm" << label;
        QTest::newRow("download warning") << "TOpenParametersForm"
                                          << "OverwriteNotice";
    }

    void darkPalette_fixedColoursStayReadable() {
        QFETCH(QString, window);
        QFETCH(QString, label);
        PaletteScope dark(darkPalette());
        std::unique_ptr<QWidget> shown;
        if (window == QLatin1String("TAboutForm"))
            shown = std::make_unique<TAboutForm>();
        else
            shown = std::make_unique<TOpenParametersForm>(std::uint8_t{0});
        auto* text = shown->findChild<QLabel*>(label);
        QVERIFY(text);
        const double ratio =
            contrast(text->palette().color(QPalette::WindowText), shown->palette().color(QPalette::Window));
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1 : 1").arg(ratio)));
    }

private:
};

QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
