#include "history/Store.h"

#include "model/ProgramNames.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QMutex>
#include <QStandardPaths>
#include <QSysInfo>
#include <QUuid>

#include <map>
#include <memory>
#include <utility>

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
    QString user;
#ifdef Q_OS_UNIX
    // The account the program runs under, as the system knows it: USER and LOGNAME are only
    // what the environment claims, and anyone can set them before starting the tool.
    if (const passwd* entry = getpwuid(geteuid()))
        user = QString::fromLocal8Bit(entry->pw_name);
    if (user.isEmpty())
        user = qEnvironmentVariable("USER");
#else
    user = qEnvironmentVariable("USERNAME");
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
        .filePath(QString::fromUtf8(kOrganisation) + QLatin1Char('/') + QString::fromUtf8(kApplication) +
                  QStringLiteral("/history.sqlite"));
}

namespace {

QString OwnerLockFile(const QString& localFile, const QString& owner) {
    return QFileInfo(localFile).absoluteDir().filePath(QStringLiteral("running/%1.lock").arg(owner));
}

} // namespace

namespace {

struct Owner {
    QString id;
    std::unique_ptr<QLockFile> lock;
};

std::map<QString, Owner>& Owners() {
    static std::map<QString, Owner> owners;
    return owners;
}

} // namespace

QRecursiveMutex& OwnerMutex() {
    static QRecursiveMutex mutex;
    return mutex;
}

QString ProcessOwner(const QString& localFile, bool make) {
    // One per history file a run uses (a test may use several). The lock is held while the run
    // has records open; the system lets go of it however the program ends.
    const QMutexLocker locker(&OwnerMutex());
    auto& owners = Owners();
    if (!make && owners.find(localFile) == owners.end())
        return {};
    Owner& owner = owners[localFile];
    if (owner.id.isEmpty())
        owner.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (make && !owner.lock) {
        const QString path = OwnerLockFile(localFile, owner.id);
        QDir().mkpath(QFileInfo(path).absolutePath());
        owner.lock = std::make_unique<QLockFile>(path);
        owner.lock->setStaleLockTime(0);
        owner.lock->tryLock(0);
    }
    return owner.id;
}

void ReleaseProcessOwner(const QString& localFile) {
    auto& owners = Owners();
    if (const auto found = owners.find(localFile); found != owners.end())
        found->second.lock.reset();
}

bool OwnerGone(const QString& localFile, const QString& owner) {
    const QString path = OwnerLockFile(localFile, owner);
    if (!QFileInfo::exists(path))
        return true;
    // The lock of a program that still runs cannot be taken; that of one that ended is stale
    // (its process is gone) and is taken over, and then let go with its file.
    QLockFile lock(path);
    lock.setStaleLockTime(0);
    if (!lock.tryLock(0))
        return false;
    lock.unlock();
    return true;
}

} // namespace klt::history
