// Every window fits the screen a user with a scaled display has: 1280 x 1024 at 150 % and
// 1920 x 1080 at 200 %, each less a panel, and shows its title and its buttons' words whole.
// Qt takes the scale as it starts, so each screen is a run of its own: KLT_TEST_SCREEN names
// it ("1280x1024@1.5"), and the test pretends to be on it before the application starts.

#include "app/AboutForm.h"
#include "app/ComPortSelectForm.h"
#include "app/DisconnectWarningForm.h"
#include "app/FileCommentForm.h"
#include "app/HistoryForm.h"
#include "app/LanguageSelect.h"
#include "app/MainForm.h"
#include "app/ManualForm.h"
#include "app/OpenParametersForm.h"
#include "app/SensorTestDlg.h"
#include "support/FileMenuDriver.h"
#include "support/MainFormRig.h"
#include "widgets/AccessKeys.h"
#include "widgets/Messages.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using klt::test::MainFormRig;

namespace {

// What the desktop keeps for itself, in the screen's own pixels: a panel along one edge.
constexpr int kPanelPixels = 48;
// A window manager's title bar and borders round the window's own area, in the program's
// pixels (the offscreen platform draws no real frame).
constexpr int kTitleBar = 30;
constexpr int kBorder = 4;
// Room in a title bar beside the title: the window's icon and up to three buttons.
constexpr int kTitleButtons = 4 * 24;

struct Screen {
    int width = 0;
    int height = 0;
    double scale = 1.0;
};

Screen ScreenFromEnvironment() {
    Screen screen;
    const QString text = qEnvironmentVariable("KLT_TEST_SCREEN", QStringLiteral("1280x1024@1.5"));
    const QStringList sizeAndScale = text.split(QLatin1Char('@'));
    const QStringList size = sizeAndScale.value(0).split(QLatin1Char('x'));
    screen.width = size.value(0).toInt();
    screen.height = size.value(1).toInt();
    screen.scale = sizeAndScale.value(1).toDouble();
    return screen;
}

} // namespace

class TestScreenFit : public QObject {
    Q_OBJECT

public:
    explicit TestScreenFit(const Screen& screen) : screen_(screen) {}

private slots:
    void initTestCase() {
        // The run is on the screen it claims to be: its size in the program's pixels.
        const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(room.width(), qRound(screen_.width / screen_.scale));
        QCOMPARE(room.height(), qRound((screen_.height - kPanelPixels) / screen_.scale));
        rig_ = std::make_unique<MainFormRig>(1);
        // The factory pages add their tabs to the window's.
        factoryRig_ = std::make_unique<MainFormRig>(1, MainFormRig::Port::Demo, true);
    }
    void cleanupTestCase() {
        factoryRig_.reset();
        rig_.reset();
    }

    void windowFits_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<int>("language");
        for (int language : {0, 1})
            for (const char* window :
                 {"TMainForm", "TMainForm in factory mode", "TSensorTestDlg", "TComPortSelectForm",
                  "TLanguageSelect", "TAboutForm", "TFileCommentForm", "TOpenParametersForm",
                  "TDisconnectWarningForm", "TManualForm", "THistoryForm"})
                QTest::addRow("%s %s", window, language == 0 ? "en" : "de")
                    << QString::fromLatin1(window) << language;
    }

    void windowFits() {
        QFETCH(QString, window);
        QFETCH(int, language);
        const auto lang = static_cast<std::uint8_t>(language);
        const bool factory = window == QLatin1String("TMainForm in factory mode");
        TMainForm& form = (factory ? factoryRig_ : rig_)->form();
        form.findChild<QAction*>(QLatin1String(language == 0 ? "English" : "Deutsch"))->trigger();
        std::unique_ptr<QWidget> owned;
        QWidget* shown = &form;
        if (window == QLatin1String("TSensorTestDlg")) {
            owned = std::make_unique<TSensorTestDlg>(lang, &form);
        } else if (window == QLatin1String("TComPortSelectForm")) {
            auto dialog = std::make_unique<TComPortSelectForm>(rig_->services(), &form);
            dialog->SetTexts(lang);
            owned = std::move(dialog);
        } else if (window == QLatin1String("TLanguageSelect")) {
            owned = std::make_unique<TLanguageSelect>(&form);
        } else if (window == QLatin1String("TAboutForm")) {
            owned = std::make_unique<TAboutForm>(&form);
        } else if (window == QLatin1String("TFileCommentForm")) {
            owned = std::make_unique<TFileCommentForm>(lang, &form);
        } else if (window == QLatin1String("TOpenParametersForm")) {
            // As it comes up for a file of another sensor: a long comment, every value different.
            auto confirm = std::make_unique<TOpenParametersForm>(lang, &form);
            confirm->ShowFile(QStringLiteral("VQM Q-Serie Analog\nline\nline\nline\nline\nline\nline\nline"),
                              QStringLiteral("2014-03-05"));
            confirm->ShowDifferences(klt::test::DistinctRegisters(1000), klt::test::DistinctRegisters(5000));
            owned = std::move(confirm);
        } else if (window == QLatin1String("TDisconnectWarningForm")) {
            owned = std::make_unique<TDisconnectWarningForm>(
                *form.AnalogCom(), [](QObject*) { return std::optional<bool>(false); }, &form);
        } else if (window == QLatin1String("TManualForm")) {
            auto manual = std::make_unique<TManualForm>(&form);
            manual->SetLanguage(lang);
            owned = std::move(manual);
        } else if (window == QLatin1String("THistoryForm")) {
            auto history = std::make_unique<THistoryForm>(
                klt::history::Location{history_.filePath(QStringLiteral("history.sqlite")), {}}, lang, &form);
            // Measured as the user sees it once the records are in, the note below them included.
            QVERIFY(history->WaitForRecords(10000));
            owned = std::move(history);
        }
        if (owned)
            shown = owned.get();
        shown->show();
        QVERIFY(QTest::qWaitForWindowExposed(shown));

        // Sizes that follow a language switch settle once the layouts have run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        const QRect room = shown->screen()->availableGeometry();
        const QSize outer = shown->size() + QSize(2 * kBorder, kTitleBar + kBorder);
        QVERIFY2(outer.width() <= room.width() && outer.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2 with its frame, the screen has %3 x %4")
                                .arg(outer.width())
                                .arg(outer.height())
                                .arg(room.width())
                                .arg(room.height())));

        // A tab that does not fit in the bar must be reachable by its arrows.
        if (auto* tabs = shown->findChild<QTabWidget*>(QStringLiteral("ParameterPage"))) {
            const QTabBar* bar = tabs->tabBar();
            QVERIFY2(bar->sizeHint().width() <= bar->width() || tabs->usesScrollButtons(),
                     qPrintable(QStringLiteral("the tabs need %1 pixels, the bar has %2 and no arrows")
                                    .arg(bar->sizeHint().width())
                                    .arg(bar->width())));
        }

        // The title in the bold face most window managers use, beside the icon and buttons.
        QFont titleFont = QApplication::font();
        titleFont.setBold(true);
        const int title = QFontMetrics(titleFont).horizontalAdvance(shown->windowTitle()) + kTitleButtons;
        QVERIFY2(shown->windowTitle().isEmpty() || shown->width() >= title,
                 qPrintable(QStringLiteral("\"%1\" needs %2 pixels, the window is %3 wide")
                                .arg(shown->windowTitle())
                                .arg(title)
                                .arg(shown->width())));
        for (QPushButton* button : shown->findChildren<QPushButton*>()) {
            if (!button->isVisibleTo(shown) || button->window() != shown)
                continue;
            const int words = button->fontMetrics().horizontalAdvance(klt::WithoutAccessKey(button->text()));
            QVERIFY2(button->width() >= words,
                     qPrintable(QStringLiteral("%1 \"%2\" is %3 wide for %4 of words")
                                    .arg(button->objectName(), button->text())
                                    .arg(button->width())
                                    .arg(words)));
        }
        // For a look by eye: KLT_SCREENSHOTS names a folder that gets each window as a picture.
        if (const QString folder = qEnvironmentVariable("KLT_SCREENSHOTS"); !folder.isEmpty())
            shown->grab().save(QDir(folder).filePath(
                QStringLiteral("%1-%2-%3.png")
                    .arg(window, language == 0 ? QStringLiteral("en") : QStringLiteral("de"))
                    .arg(qRound(screen_.scale * 100))));
        // Every text of a table shows whole in its column; the table may scroll, not clip.
        for (QTableWidget* table : shown->findChildren<QTableWidget*>()) {
            if (!table->isVisibleTo(shown))
                continue;
            for (int row = 0; row < table->rowCount(); ++row)
                for (int column = 0; column < table->columnCount(); ++column) {
                    const QTableWidgetItem* item = table->item(row, column);
                    if (!item)
                        continue;
                    int words = 0;
                    for (const QString& line : item->text().split(QLatin1Char('\n')))
                        words = std::max(words, QFontMetrics(item->font()).horizontalAdvance(line));
                    QVERIFY2(table->columnWidth(column) >= words,
                             qPrintable(QStringLiteral("\"%1\" needs %2 pixels, its column is %3 wide")
                                            .arg(item->text())
                                            .arg(words)
                                            .arg(table->columnWidth(column))));
                }
        }
        if (owned)
            owned->hide();
    }

    // The print preview comes up through the menu, sized to the screen it opens on.
    void printPreviewFits() {
        TMainForm& form = rig_->form();
        for (int poll = 0; poll < 3 && !form.SensorConnected; ++poll)
            QVERIFY(rig_->poll());
        QVERIFY2(form.SensorConnected, "the demo sensor was not found");
        QAction* print = form.findChild<QAction*>(QStringLiteral("Print"));
        QVERIFY(print && print->isEnabled());
        QSize outer;
        QRect room;
        klt::Messages::setDialogResponder([&](QDialog& dialog) {
            if (dialog.objectName() == QLatin1String("PrintPreview")) {
                dialog.show();
                if (QTest::qWaitForWindowExposed(&dialog)) {
                    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
                    outer = dialog.size() + QSize(2 * kBorder, kTitleBar + kBorder);
                    room = dialog.screen()->availableGeometry();
                }
                dialog.hide();
            }
            return int(QDialog::Rejected);
        });
        print->trigger();
        klt::Messages::setDialogResponder(nullptr);
        QVERIFY2(outer.isValid(), "no print preview came up");
        QVERIFY2(outer.width() <= room.width() && outer.height() <= room.height(),
                 qPrintable(QStringLiteral("%1 x %2 with its frame, the screen has %3 x %4")
                                .arg(outer.width())
                                .arg(outer.height())
                                .arg(room.width())
                                .arg(room.height())));
    }

private:
    Screen screen_;
    std::unique_ptr<MainFormRig> rig_;
    std::unique_ptr<MainFormRig> factoryRig_;
    QTemporaryDir history_;
};

int main(int argc, char** argv) {
    const Screen screen = ScreenFromEnvironment();
    // In the working folder, and named relative to it: the platform's arguments are separated
    // by colons, and a path with a drive letter (C:/...) would end at the letter.
    QTemporaryDir dir(QStringLiteral("screen-XXXXXX"));
    QFile config(dir.filePath(QStringLiteral("screen.json")));
    if (!dir.isValid() || !config.open(QIODevice::WriteOnly))
        return 1;
    config.write(QStringLiteral(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": %1, "height": %2,)"
                                R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})")
                     .arg(screen.width)
                     .arg(screen.height - kPanelPixels)
                     .toUtf8());
    config.close();
    qputenv("QT_QPA_PLATFORM",
            ("offscreen:configfile=" + QDir::current().relativeFilePath(config.fileName())).toLocal8Bit());
    qputenv("QT_SCALE_FACTOR", QByteArray::number(screen.scale));
    QApplication app(argc, argv);
    TestScreenFit test(screen);
    return QTest::qExec(&test, argc, argv);
}

#include "tst_screenfit.moc"
