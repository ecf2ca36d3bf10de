/*
 * Checks that a LinkOwner lets only one session use its link at a time. A Begin while a session is
 * live gives an empty session and hands the running and refused names to the refusal reporter. A
 * session ends when it is destroyed, and a moved session ends only once. Each test sets a rig's
 * com object as the link and gathers refusals in a local Reports record; with no link, Begin gives
 * nothing and reports nothing.
 */
#include "link/LinkOwner.h"
#include "support/LinkRig.h"

#include <QTest>

#include <string>
#include <utility>
#include <vector>

using klt::LinkOwner;
using klt::test::LinkRig;

// One session at a time: the second start from a nested loop is refused and reported.
class TestLinkOwner : public QObject {
    Q_OBJECT

private slots:
    void secondSession_whileFirstRuns_isRefusedAndReported();
    void session_afterTheFirstEnded_isGranted();
    void movedSession_endsOnce();
    void noLink_givesNoSessionAndNoReport();
};

namespace {

// Keeps each refusal as a (running, refused) pair, in the order the owner reports them.
struct Reports {
    std::vector<std::pair<std::string, std::string>> seen;
    LinkOwner::RefusalReporter reporter() {
        // The lambda captures this, so the Reports must outlive every call the owner makes to it;
        // in each test both are locals of the same scope.
        return [this](const std::string& running, const std::string& refused) {
            seen.emplace_back(running, refused);
        };
    }
};

} // namespace

void TestLinkOwner::secondSession_whileFirstRuns_isRefusedAndReported() {
    LinkRig rig;
    LinkOwner owner;
    owner.SetLink(&rig.com);
    Reports reports;
    owner.SetRefusalReporter(reports.reporter());

    // poll is held to the end of the test, so the owner is still busy when edit is begun.
    const auto poll = owner.Begin("poll");
    QVERIFY(poll);
    QCOMPARE(&poll.Com(), &rig.com);
    const auto edit = owner.Begin("edit");
    QVERIFY2(!edit, "a second session started while the poll was running");
    // Exactly one report, naming the running session first and the refused one second.
    QCOMPARE(reports.seen.size(), std::size_t{1});
    QCOMPARE(reports.seen[0].first, std::string("poll"));
    QCOMPARE(reports.seen[0].second, std::string("edit"));
    QVERIFY(owner.Busy());
    QCOMPARE(owner.Running(), std::string("poll"));
}

void TestLinkOwner::session_afterTheFirstEnded_isGranted() {
    LinkRig rig;
    LinkOwner owner;
    owner.SetLink(&rig.com);
    Reports reports;
    owner.SetRefusalReporter(reports.reporter());
    {
        // The inner block ends the poll session by destroying it, before Busy is checked.
        const auto poll = owner.Begin("poll");
        QVERIFY(poll);
    }
    QVERIFY(!owner.Busy());
    const auto edit = owner.Begin("edit");
    QVERIFY(edit);
    QVERIFY(reports.seen.empty());
}

void TestLinkOwner::movedSession_endsOnce() {
    LinkRig rig;
    LinkOwner owner;
    owner.SetLink(&rig.com);
    Reports reports;
    owner.SetRefusalReporter(reports.reporter());
    auto first = owner.Begin("read");
    {
        // The block-scoped copy is the only live session, so the owner must become free when the
        // block closes; Begin("next") then succeeding shows that first, destroyed later, does not
        // end anything.
        const auto moved = std::move(first);
        QVERIFY(moved);
        QVERIFY(!first); // NOLINT(bugprone-use-after-move): the moved-from session is empty
        QVERIFY(owner.Busy());
    }
    QVERIFY2(!owner.Busy(), "the moved session did not end the owner's session");
    QVERIFY(owner.Begin("next"));
}

void TestLinkOwner::noLink_givesNoSessionAndNoReport() {
    LinkOwner owner;
    Reports reports;
    owner.SetRefusalReporter(reports.reporter());
    // With no link, nothing is running, so no refusal is reported either.
    QVERIFY(!owner.Begin("poll"));
    QVERIFY(!owner.Busy());
    QVERIFY(reports.seen.empty());
}

// The tests use no widgets, so a core application is enough.
QTEST_GUILESS_MAIN(TestLinkOwner)
#include "tst_linkowner.moc"
