#include "history/Store.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#ifdef Q_OS_UNIX
#include <pwd.h>
#include <unistd.h>
#endif

// What a record takes from the computer it is made on.
namespace klt::history {

void Stamp(Record& record, const QString& program) {
    record.id = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    record.timeUtc =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ")).toStdString();
    record.station = QSysInfo::machineHostName().toStdString();
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = qEnvironmentVariable("LOGNAME");
#ifdef Q_OS_UNIX
    // Services and CI jobs often run without a login environment.
    if (const passwd* entry = getpwuid(geteuid()); user.isEmpty() && entry)
        user = QString::fromLocal8Bit(entry->pw_name);
#endif
    record.user = user.toStdString();
    record.program = program.toStdString();
}

std::string FileSha256(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    if (!hash.addData(&file))
        return {};
    return hash.result().toHex().toStdString();
}

QString DefaultLocalFile() {
    // Beside the backups, so that the window and the command-line tool of one station keep
    // one history, whichever of them runs.
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("VQM/Analog Programmer/history.sqlite"));
}

} // namespace klt::history
