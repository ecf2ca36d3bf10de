#include "support/LostAnswers.h"

#include "link/AnalogCom.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

namespace klt::test {

namespace lostAnswers {

namespace {

std::atomic<int> allowedSoFar{0};

// Said when the program ends, after the test framework's own last line.
struct EndLine {
    // Named while the application object still exists.
    QByteArray name = qEnvironmentVariableIsSet("KLT_TEST_NAME")
                          ? qgetenv("KLT_TEST_NAME")
                          : QFileInfo(QCoreApplication::applicationFilePath()).fileName().toUtf8();
    ~EndLine() {
        const int count = allowedSoFar;
        std::printf("lost answers allowed: %d\n", count);
        std::fflush(stdout);
        const QByteArray path = qgetenv("KLT_LOST_ANSWERS_LOG");
        if (path.isEmpty())
            return;
        // One short line in append mode: parts that end at once do not mix their lines.
        QFile log(QString::fromLocal8Bit(path));
        if (log.open(QIODevice::WriteOnly | QIODevice::Append))
            log.write(name + ' ' + QByteArray::number(count) + '\n');
    }
};

} // namespace

void arm() {
    static EndLine line;
}

bool allowOneMore(int earlier, const QString& step, const QString& why) {
    if (earlier >= kMorePerStep) {
        qWarning("%s: %s, and %d more were allowed already: no more", qPrintable(step), qPrintable(why),
                 earlier);
        return false;
    }
    ++allowedSoFar;
    qInfo("lost answer allowed (%d in this program): %s: %s", int(allowedSoFar), qPrintable(step),
          qPrintable(why));
    return true;
}

int allowed() {
    return allowedSoFar;
}

} // namespace lostAnswers

void LostTwiceCounter::watch(TAnalogCom& com) {
    com.SetRetryObserver([count = count_](const TAnalogCom::Retry& retry) {
        if (!retry.answered)
            ++*count;
    });
}

} // namespace klt::test
