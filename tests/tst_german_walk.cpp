// Every window the program shows, with German chosen: no text that the program has in another
// German wording may appear in its English one, and every word shown must be a word of the
// German texts (or a name, a unit or a number). With English chosen, no German that differs
// from its English may be left. The vocabulary is read from the text catalogue's sources, so
// that a new text is checked the day it is written.

#include "app/AboutForm.h"
#include "app/ComPortSelectForm.h"
#include "app/DisconnectWarningForm.h"
#include "app/DownloadDifferences.h"
#include "app/FileCommentForm.h"
#include "app/HistoryForm.h"
#include "app/MainForm.h"
#include "app/ManualForm.h"
#include "app/OpenParametersForm.h"
#include "app/ReportForm.h"
#include "app/SensorTestDlg.h"
#include "i18n/ReportTexts.h"
#include "support/FileMenuDriver.h"
#include "support/MainFormRig.h"
#include "widgets/AccessKeys.h"
#include "widgets/Messages.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>

#include <optional>
#include <vector>

using klt::test::MainFormRig;

namespace {

// Names, units and abbreviations that are the same in every language.
const QSet<QString> kNames{
    QStringLiteral("vqm"),
    QStringLiteral("klt"),
    QStringLiteral("eeprom"),
    QStringLiteral("com"),
    QStringLiteral("dac"),
    QStringLiteral("mac"),
    QStringLiteral("pdf"),
    QStringLiteral("mm"),
    QStringLiteral("µm"),
    QStringLiteral("µs"),
    QStringLiteral("ms"),
    QStringLiteral("mv"),
    QStringLiteral("µa"),
    QStringLiteral("ma"),
    QStringLiteral("v"),
    QStringLiteral("cm"),
    QStringLiteral("s"),
    QStringLiteral("kestrova"),
    QStringLiteral("build"),
    QStringLiteral("config"),
    QStringLiteral("analog"),
    QStringLiteral("demo"),
    QStringLiteral("sqlite"),
    QStringLiteral("history"),
    QStringLiteral("dev"),
    QStringLiteral("tty"),
    QStringLiteral("x"),
    QStringLiteral("ok"),
    QStringLiteral("m"),
    QStringLiteral("vwindow"),
    // The language menu names each language in its own words.
    QStringLiteral("english"),
    QStringLiteral("deutsch"),
    // The product's name in the window's title.
    QStringLiteral("configurator"),
};

struct Vocabulary {
    // The English wording of every text whose German differs.
    QSet<QString> englishOnly;
    // The German wording of every text whose English differs.
    QSet<QString> germanOnly;
    // Every German text, whole, and every word of one, in lower case.
    QSet<QString> german;
    QSet<QString> germanWords;
};

QString Plain(const QString& text) {
    return klt::WithoutAccessKey(text).trimmed();
}

QStringList WordsOf(const QString& text) {
    QStringList words;
    QString word;
    for (const QChar c : text + QLatin1Char(' ')) {
        if (c.isLetter()) {
            word += c.toLower();
        } else if (!word.isEmpty()) {
            words << word;
            word.clear();
        }
    }
    return words;
}

// The two last comma-separated string items of a brace group are a text's English and German
// wording: {"control", K::Caption, "english", "german"} and Text{"english", "german"} alike.
// Literals written next to each other are one string, as the compiler joins them.
class CatalogueReader {
public:
    void Read(const QString& source) {
        for (qsizetype i = 0; i < source.size(); ++i) {
            const QChar c = source[i];
            if (c == QLatin1Char('/') && i + 1 < source.size() && source[i + 1] == QLatin1Char('/')) {
                i = source.indexOf(QLatin1Char('\n'), i);
                if (i < 0)
                    return;
            } else if (c == QLatin1Char('"')) {
                const QString literal = ReadLiteral(source, i);
                if (item_.kind == Item::Str)
                    item_.text += literal;
                else if (item_.kind == Item::Empty)
                    item_ = {Item::Str, literal};
                else
                    item_.kind = Item::Other;
            } else if (c == QLatin1Char('\'')) {
                i = source.indexOf(QLatin1Char('\''), i + 2);
                item_.kind = Item::Other;
            } else if (c == QLatin1Char('{')) {
                groups_.push_back({});
                item_ = {};
            } else if (c == QLatin1Char(',')) {
                if (!groups_.empty())
                    groups_.back().push_back(item_);
                item_ = {};
            } else if (c == QLatin1Char('}')) {
                if (groups_.empty())
                    continue;
                std::vector<Item> group = groups_.back();
                groups_.pop_back();
                if (item_.kind != Item::Empty)
                    group.push_back(item_);
                if (group.size() >= 2 && group[group.size() - 2].kind == Item::Str &&
                    group.back().kind == Item::Str)
                    pairs.push_back({group[group.size() - 2].text, group.back().text});
                item_ = {Item::Other, {}};
            } else if (c == QLatin1Char(';')) {
                item_ = {};
            } else if (!c.isSpace()) {
                if (item_.kind == Item::Empty)
                    item_.kind = Item::Other;
            }
        }
    }

    std::vector<std::pair<QString, QString>> pairs;

private:
    struct Item {
        enum Kind { Empty, Str, Other } kind = Empty;
        QString text;
    };

    static QString ReadLiteral(const QString& source, qsizetype& i) {
        QString out;
        for (++i; i < source.size() && source[i] != QLatin1Char('"'); ++i) {
            if (source[i] != QLatin1Char('\\')) {
                out += source[i];
                continue;
            }
            const QChar next = source[++i];
            if (next == QLatin1Char('n'))
                out += QLatin1Char('\n');
            else if (next == QLatin1Char('u')) {
                out += QChar(source.mid(i + 1, 4).toUShort(nullptr, 16));
                i += 4;
            } else
                out += next;
        }
        return out;
    }

    std::vector<std::vector<Item>> groups_;
    Item item_;
};

Vocabulary ReadVocabulary() {
    CatalogueReader reader;
    const QDir dir(QStringLiteral(KLT_I18N_DIR));
    for (const QString& name : dir.entryList({QStringLiteral("*.h"), QStringLiteral("*.cpp")})) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        QString source = QString::fromUtf8(file.readAll());
        // The designed tab captions by page name are pairs too, but of a name and a caption.
        if (const qsizetype table = source.indexOf(QStringLiteral("kDesignedTabs[]")); table >= 0)
            source.remove(table, source.indexOf(QStringLiteral("};"), table) - table);
        reader.Read(source);
    }
    Vocabulary vocabulary;
    for (const auto& [english, german] : reader.pairs) {
        for (const QString& line : german.split(QLatin1Char('\n'))) {
            vocabulary.german << Plain(line);
            for (const QString& word : WordsOf(Plain(line)))
                vocabulary.germanWords << word;
        }
        vocabulary.german << Plain(german);
    }
    for (const auto& [english, german] : reader.pairs)
        if (english != german)
            for (const QString& line : english.split(QLatin1Char('\n')))
                if (const QString plain = Plain(line); !plain.isEmpty() && !vocabulary.german.contains(plain))
                    vocabulary.englishOnly << plain;
    QSet<QString> english;
    for (const auto& [englishText, german] : reader.pairs)
        for (const QString& line : englishText.split(QLatin1Char('\n')))
            english << Plain(line);
    for (const auto& [englishText, german] : reader.pairs)
        if (englishText != german)
            for (const QString& line : german.split(QLatin1Char('\n')))
                if (const QString plain = Plain(line); !plain.isEmpty() && !english.contains(plain))
                    vocabulary.germanOnly << plain;
    return vocabulary;
}

// Every text a user reads in a window: titles, captions, items, hints, headers.
class TextCollector {
public:
    void Add(const QString& where, const QString& text) {
        if (!Plain(text).isEmpty())
            texts << Seen{where, text, qtOwn_};
    }

    void AddAction(const QString& where, QAction* action) {
        if (action->isSeparator() || !action->isVisible())
            return;
        Add(where, action->text());
        Add(where + QStringLiteral(" (tip)"),
            action->toolTip() == Plain(action->text()) ? QString() : action->toolTip());
        Add(where + QStringLiteral(" (status tip)"), action->statusTip());
        if (QMenu* menu = action->menu())
            AddMenu(where, menu);
    }

    void AddMenu(const QString& where, QMenu* menu) {
        Add(where, menu->title());
        // Items that take their text when the menu opens take it now.
        emit menu->aboutToShow();
        for (QAction* action : menu->actions())
            AddAction(where + QStringLiteral(" > ") + Plain(action->text()), action);
    }

    // The window as it shows now: only what is visible in it (the current tab's page). A
    // window of Qt's own (the print preview) speaks the words of Qt's German translation,
    // which the program's catalogue does not hold: only its English is looked for there.
    void AddWindow(const QString& name, QWidget* window, bool qtOwn = false) {
        qtOwn_ = qtOwn;
        Add(name + QStringLiteral(" title"), window->windowTitle());
        for (QWidget* widget : window->findChildren<QWidget*>()) {
            if (!widget->isVisibleTo(window))
                continue;
            const QString where = name + QStringLiteral(": ") + widget->objectName();
            Add(where + QStringLiteral(" (tip)"), widget->toolTip());
            Add(where + QStringLiteral(" (status tip)"), widget->statusTip());
            if (auto* label = qobject_cast<QLabel*>(widget))
                Add(where, label->text());
            else if (auto* button = qobject_cast<QAbstractButton*>(widget))
                Add(where, button->text());
            else if (auto* group = qobject_cast<QGroupBox*>(widget))
                Add(where, group->title());
            else if (auto* edit = qobject_cast<QLineEdit*>(widget))
                Add(where + QStringLiteral(" (placeholder)"), edit->placeholderText());
            else if (auto* list = qobject_cast<QComboBox*>(widget))
                for (int i = 0; i < list->count(); ++i)
                    Add(where, list->itemText(i));
            else if (auto* tabs = qobject_cast<QTabWidget*>(widget))
                for (int i = 0; i < tabs->count(); ++i) {
                    Add(where + QStringLiteral(" tab"), tabs->tabText(i));
                    Add(where + QStringLiteral(" tab (tip)"), tabs->tabToolTip(i));
                }
            else if (auto* menuBar = qobject_cast<QMenuBar*>(widget))
                for (QAction* action : menuBar->actions())
                    AddAction(name + QStringLiteral(": ") + Plain(action->text()), action);
            else if (auto* view = qobject_cast<QAbstractItemView*>(widget); view && view->model())
                // Column headers are words; the rows are the records' data.
                for (int i = 0; i < view->model()->columnCount(); ++i)
                    Add(where + QStringLiteral(" header"),
                        view->model()->headerData(i, Qt::Horizontal).toString());
        }
    }

    struct Seen {
        QString where;
        QString text;
        bool qtOwn;
        bool operator==(const Seen&) const = default;
    };
    QList<Seen> texts;

private:
    bool qtOwn_ = false;
};

// The English of Qt's print preview, as Qt shows it without its German translation.
const QSet<QString> kQtPreviewEnglish{
    QStringLiteral("Next page"),
    QStringLiteral("Previous page"),
    QStringLiteral("First page"),
    QStringLiteral("Last page"),
    QStringLiteral("Zoom in"),
    QStringLiteral("Zoom out"),
    QStringLiteral("Fit width"),
    QStringLiteral("Fit page"),
    QStringLiteral("Portrait"),
    QStringLiteral("Landscape"),
    QStringLiteral("Print"),
    QStringLiteral("Page setup"),
    QStringLiteral("Close"),
    QStringLiteral("Show single page"),
    QStringLiteral("Show facing pages"),
    QStringLiteral("Show overview of all pages"),
};

} // namespace

class TestGermanWalk : public QObject {
    Q_OBJECT

private:
    Vocabulary vocabulary_;
    TextCollector seen_;

    // What the German window must not show, with where it was.
    // In English only German that differs from the English is looked for: the words of
    // English texts are not all in the catalogue (names of registers, the designed texts).
    QStringList EnglishFaults() const {
        QStringList faults;
        for (const auto& [where, text, qtOwn] : seen_.texts) {
            QStringList pieces = text.split(QLatin1Char('\n'));
            pieces.prepend(text);
            for (const QString& piece : pieces)
                if (!qtOwn && vocabulary_.germanOnly.contains(Plain(piece)))
                    faults << QStringLiteral("%1: German text \"%2\"").arg(where, Plain(piece));
        }
        faults.removeDuplicates();
        return faults;
    }

    QStringList Faults() const {
        QStringList faults;
        for (const auto& [where, text, qtOwn] : seen_.texts) {
            QStringList pieces = text.split(QLatin1Char('\n'));
            pieces.prepend(text);
            for (const QString& piece : pieces)
                if ((qtOwn ? kQtPreviewEnglish : vocabulary_.englishOnly).contains(Plain(piece)))
                    faults << QStringLiteral("%1: English text \"%2\"").arg(where, Plain(piece));
            if (qtOwn)
                continue;
            for (const QString& word : WordsOf(Plain(text)))
                if (!vocabulary_.germanWords.contains(word) && !kNames.contains(word))
                    faults << QStringLiteral("%1: \"%2\" in \"%3\"").arg(where, word, Plain(text));
        }
        faults.removeDuplicates();
        return faults;
    }

private slots:
    void initTestCase() {
        // The program's name titles some of its boxes, as it does in the program.
        QCoreApplication::setApplicationName(QStringLiteral("KLT-Analog-Config"));
        vocabulary_ = ReadVocabulary();
        // The reader must have found the catalogue: a few texts of every kind.
        QVERIFY(vocabulary_.englishOnly.contains(QStringLiteral("Save as...")));
        QVERIFY(vocabulary_.german.contains(QStringLiteral("Speichern unter...")));
        QVERIFY(vocabulary_.englishOnly.contains(QStringLiteral("Write to the sensor")));
        QVERIFY(vocabulary_.germanWords.contains(QStringLiteral("schließen")));
    }

    // The reader itself: an English word in a German window is caught, a German one passes.
    void walk_catchesEnglish() {
        TextCollector probe;
        probe.Add(QStringLiteral("probe"), QStringLiteral("&Abort"));
        probe.Add(QStringLiteral("probe"), QStringLiteral("Abbrechen"));
        std::swap(probe, seen_);
        const QStringList faults = Faults();
        std::swap(probe, seen_);
        QCOMPARE(faults, (QStringList{QStringLiteral("probe: English text \"Abort\""),
                                      QStringLiteral("probe: \"abort\" in \"Abort\"")}));
    }

    void portDialog_speaksGerman() {
        seen_ = {};
        MainFormRig rig(1);
        TComPortSelectForm port(rig.services(), &rig.form());
        port.SetTexts(1);
        port.show();
        QVERIFY(QTest::qWaitForWindowExposed(&port));
        seen_.AddWindow(QStringLiteral("TComPortSelectForm"), &port);
        const QStringList faults = Faults();
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 texts not in German").arg(faults.size())));
    }

    // Save as and Open as the user works them: the comment dialog, the open confirmation with
    // its rows, and every question and message on the way.
    void fileDialogs_speakGerman() {
        seen_ = {};
        QTemporaryDir folder;
        MainFormRig rig(1);
        TMainForm& form = rig.form();
        for (int poll = 0; poll < 5 && !form.SensorConnected; ++poll)
            QVERIFY(rig.poll());
        QVERIFY(form.SensorConnected);
        const QString path = folder.filePath(QStringLiteral("sensor.vqm"));
        QVERIFY(klt::test::WriteParameterFile(path, klt::test::DistinctRegisters(7),
                                              QStringLiteral("Kommentar")));
        klt::test::FileMenuDriver driver(form);
        driver.keepIdentity = false;
        // One value left as the sensor has it: the status line then says so.
        driver.untick = {klt::FieldName(klt::LengthReg, 1)};
        driver.open(path, true);
        seen_.Add(QStringLiteral("status line"),
                  form.findChild<QStatusBar*>(QStringLiteral("StatusLine"))->currentMessage());
        driver.save(folder.filePath(QStringLiteral("copy.vqm")), QStringLiteral("Kommentar"));

        QVERIFY(driver.confirmation && driver.commentDialog);
        const auto& shown = *driver.confirmation;
        for (const QString& text :
             {shown.caption, shown.dateLabel, shown.storedLabel, shown.notice, shown.question, shown.yes,
              shown.no, shown.differencesLabel, shown.factoryNumbers})
            seen_.Add(QStringLiteral("TOpenParametersForm"), text);
        for (const QString& text : shown.headers)
            seen_.Add(QStringLiteral("TOpenParametersForm header"), text);
        // A row is "page: field: before -> after": the names before the values are the words.
        for (const QString& row : shown.rows)
            seen_.Add(QStringLiteral("TOpenParametersForm row"),
                      row.left(row.lastIndexOf(QStringLiteral(": "))));
        for (const QString& text :
             {driver.commentDialog->caption, driver.commentDialog->prompt, driver.commentDialog->button})
            seen_.Add(QStringLiteral("TFileCommentForm"), text);
        for (const auto& question : driver.questions)
            for (const QString& text : {question.text, question.title, question.yes, question.no})
                seen_.Add(QStringLiteral("question"), text);
        for (const klt::Messages::Request& box : driver.boxes) {
            seen_.Add(QStringLiteral("message box title"), box.title);
            seen_.Add(QStringLiteral("message box"), box.text);
        }
        QVERIFY(!shown.rows.isEmpty());

        const QStringList faults = Faults();
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 texts not in German").arg(faults.size())));
    }

    void everyWindow_speaksItsLanguage_data() {
        QTest::addColumn<int>("language");
        QTest::newRow("German") << 1;
        // The way back: no German left in the English window.
        QTest::newRow("English") << 0;
    }

    void everyWindow_speaksItsLanguage() {
        QFETCH(int, language);
        const auto lang = std::uint8_t(language);
        seen_ = {};
        QTemporaryDir history;
        MainFormRig rig(language);
        TMainForm& form = rig.form();
        QList<klt::Messages::Request> boxes;
        klt::Messages::setResponder([&boxes](const klt::Messages::Request& request) {
            boxes << request;
            // A question is answered with its safe choice: nothing is stored, restored or quit.
            return request.buttons == klt::Messages::Buttons::Ok ? QMessageBox::Ok : QMessageBox::Cancel;
        });
        klt::Messages::setDialogResponder([this](QDialog& dialog) {
            dialog.show();
            seen_.AddWindow(dialog.objectName(), &dialog,
                            dialog.objectName() == QLatin1String("PrintPreview"));
            return int(QDialog::Rejected);
        });

        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        // Connected to the demo sensor, so that the report has values to print.
        for (int poll = 0; poll < 5 && !form.SensorConnected; ++poll)
            QVERIFY(rig.poll());
        QVERIFY(form.SensorConnected);
        for (const bool factory : {false, true}) {
            form.SetFactoryPagesVisible(factory);
            auto* pages = form.findChild<QTabWidget*>(QStringLiteral("ParameterPage"));
            for (int page = 0; page < pages->count(); ++page) {
                pages->setCurrentIndex(page);
                seen_.AddWindow(QStringLiteral("main window, page %1").arg(pages->tabText(page)), &form);
            }
        }

        // Through the menus, as the user opens them.
        form.findChild<QAction*>(QStringLiteral("HelpAboutItem"))->trigger();
        form.findChild<QAction*>(QStringLiteral("Print"))->trigger();
        // The report's page as the preview showed it: its captions, and the line about where
        // the values came from.
        if (auto* report = form.findChild<TReportForm*>()) {
            for (const klt::i18n::report::LabelCaption& caption : klt::i18n::report::kCaptions)
                seen_.Add(QStringLiteral("TReportForm"), report->Caption(QString::fromLatin1(caption.label)));
            seen_.Add(QStringLiteral("TReportForm"), report->Caption(QStringLiteral("Comment")));
        }
        // The questions before restoring the factory settings and before quitting unstored
        // changes.
        form.findChild<QAction*>(QStringLiteral("Restorefactorysettings"))->trigger();
        form.MarkChangesPending();
        QVERIFY(!form.close());
        const qsizetype questions = boxes.size();
        QVERIFY2(questions >= 2, "the two questions were not asked");

        std::vector<std::unique_ptr<QWidget>> windows;
        windows.push_back(std::make_unique<TSensorTestDlg>(lang, &form));
        windows.push_back(std::make_unique<TFileCommentForm>(lang, &form));
        windows.push_back(std::make_unique<TOpenParametersForm>(lang, &form));
        auto manual = std::make_unique<TManualForm>(&form);
        manual->SetLanguage(lang);
        windows.push_back(std::move(manual));
        auto records = std::make_unique<THistoryForm>(
            klt::history::Location{history.filePath(QStringLiteral("history.sqlite")), {}}, lang, &form);
        QVERIFY(records->WaitForRecords(10000));
        windows.push_back(std::move(records));
        auto warning = std::make_unique<TDisconnectWarningForm>(
            *form.AnalogCom(), [](QObject*) { return std::optional<bool>(false); }, &form, lang);
        windows.push_back(std::move(warning));
        for (const auto& window : windows) {
            window->show();
            QVERIFY(QTest::qWaitForWindowExposed(window.get()));
            // The manual's own pages are checked against the German manual, not word by word.
            if (auto* manualForm = qobject_cast<TManualForm*>(window.get()))
                for (QTextBrowser* body : manualForm->findChildren<QTextBrowser*>()) {
                    QVERIFY(body->toPlainText().contains(language == 1
                                                             ? QStringLiteral("Das Programm starten")
                                                             : QStringLiteral("Running the configurator")));
                    body->hide();
                }
            seen_.AddWindow(QString::fromLatin1(window->metaObject()->className()), window.get());
        }
        // The warning's button with the sensor still away: its message.
        if (auto* write = windows.back()->findChild<QPushButton*>(QStringLiteral("UpdateButton")))
            write->click();
        QVERIFY(!boxes.isEmpty());
        for (const klt::Messages::Request& box : boxes) {
            seen_.Add(QStringLiteral("message box title"), box.title);
            seen_.Add(QStringLiteral("message box"), box.text);
            for (const QString& caption : box.buttonTexts)
                seen_.Add(QStringLiteral("message box button"), caption);
        }
        klt::Messages::setResponder(nullptr);
        klt::Messages::setDialogResponder(nullptr);

        // The walk saw what it was meant to see: the modal windows opened through the menus
        // and the message of the warning's button among them.
        QStringList walked;
        for (const TextCollector::Seen& seen : seen_.texts)
            walked << seen.where.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
        for (const char* window :
             {"TAboutForm", "PrintPreview", "TDisconnectWarningForm", "THistoryForm", "TManualForm",
              "TSensorTestDlg", "TFileCommentForm", "TOpenParametersForm"})
            QVERIFY2(walked.contains(QLatin1String(window)), window);
        QVERIFY(seen_.texts.contains(TextCollector::Seen{QStringLiteral("message box"),
                                                         language == 1
                                                             ? QStringLiteral("Sensor nicht angeschlossen!\n")
                                                             : QStringLiteral("Sensor not connected!\n"),
                                                         false}));

        const QStringList faults = language == 1 ? Faults() : EnglishFaults();
        // One line each: the test's own message would be cut short.
        for (const QString& fault : faults)
            qWarning("%s", qPrintable(fault));
        QVERIFY2(faults.isEmpty(), qPrintable(QStringLiteral("%1 texts not in German").arg(faults.size())));
    }
};

QTEST_MAIN(TestGermanWalk)
#include "tst_german_walk.moc"
