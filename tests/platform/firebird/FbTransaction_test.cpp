#include "platform/firebird/FbTransaction.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/firebird/FbConnection.h"
#include "platform/firebird/FbQuery.h"
#include "platform/run/Errors.h"
#include "support/TestDatabase.h"

namespace zs::fb {
namespace {

class FbTransaction : public ::testing::Test {
  protected:
    void SetUp() override {
        db_.exec(
            "INSERT INTO ZEITDAT (MINUMM, DATUM, ANFANG, ENDE) VALUES ('E1', '2026-01-05', 8, "
            "9);\n");
        db_.configure(a_);
        db_.configure(b_);
        a_.setLockTimeout(1);
        a_.connect();
        b_.connect();
    }

    // What another attachment sees: only what was committed.
    std::string Count(const std::string& where) {
        Query q(b_, "select count(*) from ZEITERFA where " + where);
        q.open();
        return q.field(std::size_t{0}).asString();
    }

    void Book(Connection& c, double anfang) {
        Query q(c,
                "INSERT INTO ZEITERFA (ZEMINUMM, ZEAUFZDAT, ZEANFANG, ZEBEMER) VALUES ('E1', "
                "'2026-01-05', :A, 'mit Bemerkung')");
        q.setFloat("A", anfang);
        q.execute();
    }

    test::TestDatabase db_;
    Connection a_;
    Connection b_;
};

TEST_F(FbTransaction, CommitsAllOrUndoesAll) {
    {
        Transaction work(a_);
        Book(a_, 8);
        Book(a_, 9);
        EXPECT_EQ(Count("1 = 1"), "0");
        work.commit();
    }
    EXPECT_EQ(Count("1 = 1"), "2");

    {
        Transaction work(a_);
        Book(a_, 10);
        work.rollback();
        // Back under autocommit: committed at once.
        Book(a_, 11);
    }
    {
        Transaction work(a_);
        Book(a_, 12);
    }  // neither committed nor rolled back: undone
    EXPECT_EQ(Count("ZEANFANG >= 10"), "1");
    EXPECT_EQ(Count("ZEANFANG = 11"), "1");

    {
        Transaction work(a_);
        Book(a_, 13);
        a_.disconnect();  // a unit of work cut off by the end of the attachment is undone
    }
    EXPECT_EQ(Count("ZEANFANG = 13"), "0");
}

TEST_F(FbTransaction, OnlyWhileConnected) {
    a_.disconnect();
    EXPECT_THROW(Transaction{a_}, EDatabaseError);
}

// A unit started inside another is its savepoint: its commit keeps its work for the outer unit
// to decide on, its rollback undoes only its own work.
TEST_F(FbTransaction, NestedUnitsAreSavepointsOfTheOuterOne) {
    {
        Transaction outer(a_);
        {
            Transaction kept(a_);
            EXPECT_TRUE(kept.nested());
            Book(a_, 8);
            kept.commit();
        }
        {
            Transaction undone(a_);
            Book(a_, 9);
            {
                Transaction deeper(a_);
                Book(a_, 10);
                deeper.commit();
            }
        }  // undone with the unit inside it
        Query seen(a_, "select count(*) from ZEITERFA");
        seen.open();
        EXPECT_EQ(seen.field(std::size_t{0}).asString(), "1");
        seen.close();
        EXPECT_EQ(Count("1 = 1"), "0");  // nothing is permanent before the outer unit commits
        outer.commit();
    }
    EXPECT_EQ(Count("ZEANFANG = 8"), "1");
    EXPECT_EQ(Count("ZEANFANG > 8"), "0");

    {
        Transaction outer(a_);
        Transaction inner(a_);
        Book(a_, 11);
        inner.commit();
        outer.rollback();  // takes the committed savepoint with it
    }
    Book(a_, 12);  // autocommit again
    EXPECT_EQ(Count("ZEANFANG = 11"), "0");
    EXPECT_EQ(Count("ZEANFANG = 12"), "1");
}

// The kind of a database error decides whether a record is tried again: a row another
// attachment holds is a passing obstacle, a broken statement or a lost attachment is not.
// A cursor dies with the unit of work it was opened in. It is closed before the unit ends,
// so that closing it later is no database error (each of those costs a formatted message);
// its last row stays readable, a further fetch is refused by name, and a cursor of the
// autocommit transaction outlives the unit.
TEST_F(FbTransaction, CursorsOpenedInAUnitEndWithIt) {
    Book(a_, 8);
    Book(a_, 9);
    Query outside(a_, "select ZEANFANG from ZEITERFA order by ZEANFANG");
    outside.open();
    Query inside(a_, "select ZEANFANG from ZEITERFA order by ZEANFANG");
    {
        Transaction work(a_);
        inside.open();
        work.commit();
    }
    EXPECT_EQ(inside.field(std::size_t{0}).asString(), "8");
    try {
        inside.next();
        ADD_FAILURE() << "fetched from a cursor whose unit of work has ended";
    } catch (const EDatabaseError& e) {
        EXPECT_EQ(e.typeName(), "EDatabaseError");
        EXPECT_NE(std::string(e.what()).find("Arbeitseinheit"), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find("ZEITERFA"), std::string::npos) << e.what();
    }
    inside.close();
    outside.next();
    EXPECT_EQ(outside.field(std::size_t{0}).asString(), "9");

    {
        Transaction work(a_);
        inside.open();
        inside.next();
        EXPECT_EQ(inside.field(std::size_t{0}).asString(), "9");
    }
    inside.close();
}

TEST_F(FbTransaction, ErrorsSayWhetherALaterTryMaySucceed) {
    Transaction holder(b_);
    Query(b_, "UPDATE ZEITDAT SET BEMERKUNG = 'x' WHERE MINUMM = 'E1'").execute();
    try {
        Query(a_, "DELETE FROM ZEITDAT WHERE MINUMM = 'E1'").execute();
        FAIL() << "the row held by the other attachment was deleted";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.fault(), DatabaseFault::Transient) << e.what();
        EXPECT_TRUE(e.retryable());
    }
    holder.rollback();

    // A taken key is the data's fault only when a committed row holds it: the caller looks.
    try {
        Book(a_, 8);
        Book(a_, 8);
        FAIL() << "a duplicate key was stored";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.fault(), DatabaseFault::DuplicateKey) << e.what();
        EXPECT_FALSE(e.retryable());
    }
    try {
        Query(a_, "UPDATE ZEITDAT SET KENNZEICHEN = 'XY' WHERE MINUMM = 'E1'").execute();
        FAIL() << "two letters were stored in a column of one";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.fault(), DatabaseFault::Permanent) << e.what();
        EXPECT_FALSE(e.retryable());
    }
    // An error not known as the data's own is the surroundings': every row meets it alike.
    try {
        Query(a_, "UPDATE ZEITDAT SET NO_SUCH_COLUMN = 1 WHERE MINUMM = 'E1'").execute();
        FAIL() << "a column that does not exist was written";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.fault(), DatabaseFault::Setup) << e.what();
        EXPECT_TRUE(e.endsRun());
    }

    Query id(a_, "select CURRENT_CONNECTION from RDB$DATABASE");
    id.open();
    Query kill(b_, "DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID = :ID");
    kill.setInteger("ID", id.field(std::size_t{0}).asInteger());
    id.close();
    kill.execute();
    try {
        Book(a_, 9);
        FAIL() << "a statement ran on an attachment that was shut down";
    } catch (const EFirebirdError& e) {
        EXPECT_EQ(e.fault(), DatabaseFault::ConnectionLost) << e.what();
        EXPECT_TRUE(e.endsRun());
    }
}

}  // namespace
}  // namespace zs::fb
