#include "app/FactoryGate.h"

#include "app/MainForm.h"

#include <QCryptographicHash>
#include <QSettings>

#include <cstddef>

namespace klt {

namespace {

// The access code itself is written in the README for factory staff; the program keeps only a
// salted digest of it. The gate guards against a customer opening the pages by accident, not
// against one who means to: anyone who can edit their own settings can open them.
constexpr char kSalt[] = "4fc3664edbe7fd8170aa752f92928c4b";
constexpr char kCodeDigestHex[] = "d50274373c12c5065ed7e7d2adc756529aeb603e4eb10e75d8c108ad631b329c";

QByteArray digestOf(const QString& candidate) {
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView(kSalt));
    hash.addData(candidate.toUtf8());
    return hash.result();
}

// Every byte is compared whatever the earlier ones were, so the time taken says nothing about
// how much of a guess was right.
bool sameDigest(const QByteArray& a, const QByteArray& b) {
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace

bool FactoryKeyOpensGate(const QVariant& storedValue) {
    // A list (an ini value with commas) or a number is never the code; toString() gives ""
    // for a list, and the metatype check keeps a number from being read as its digits.
    if (!storedValue.isValid() || storedValue.typeId() != QMetaType::QString)
        return false;
    const QString candidate = storedValue.toString();
    if (candidate.isEmpty())
        return false;
    static const QByteArray expected = QByteArray::fromHex(QByteArray(kCodeDigestHex));
    return sameDigest(digestOf(candidate), expected);
}

void ApplyFactoryGate(TMainForm& form, const QSettings& settings) {
    form.SetFactoryPagesVisible(FactoryKeyOpensGate(settings.value(QStringLiteral("FactoryKey"))));
}

} // namespace klt
