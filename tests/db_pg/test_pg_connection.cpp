#include "db_pg/pg_connection.h"
#include "db_pg/server_address.h"
#include "support/pg_server.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace quel::db_pg;

namespace {

std::string s(const QString& text)
{
    return text.toStdString();
}

TEST(RedactedAddress, TakesOutEveryFormOfPassword)
{
    EXPECT_EQ(s(RedactedAddress("postgresql://ana:s3cret@db.example:5432/shop")),
        "postgresql://ana@db.example:5432/shop");
    EXPECT_EQ(s(RedactedAddress("postgres://ana:p@ss/w@h1,h2/shop?sslmode=require")),
        "postgres://ana@h1,h2/shop?sslmode=require");
    EXPECT_EQ(s(RedactedAddress("postgresql://ana@h/shop?password=x%20y&sslmode=disable")),
        "postgresql://ana@h/shop?sslmode=disable");
    EXPECT_EQ(s(RedactedAddress("postgresql://h/shop?password=x")), "postgresql://h/shop");
    EXPECT_EQ(s(RedactedAddress("host=h password='a b\\'c' dbname=shop")), "host=h dbname=shop");
    EXPECT_EQ(s(RedactedAddress("password=abc host=h")), "host=h");
    // Nothing to take out: unchanged.
    EXPECT_EQ(s(RedactedAddress("postgresql://quelmar@/quelmar_test?host=/tmp/x")),
        "postgresql://quelmar@/quelmar_test?host=/tmp/x");
    EXPECT_EQ(s(RedactedAddress("postgresql://ana@h:5/db")), "postgresql://ana@h:5/db");
}

TEST(PgConnect, FailureIsReportedWithoutThePassword)
{
    QString error;
    EXPECT_EQ(PgConnection::connect(
                  "postgresql://ana:Sekr1tPw@/shop?host=/nonexistent-quelmar-socket", &error),
        nullptr);
    EXPECT_TRUE(error.startsWith(QStringLiteral("无法连接数据库服务器"))) << s(error);
    EXPECT_FALSE(error.contains("Sekr1tPw")) << s(error);
    EXPECT_FALSE(error.contains('\n')) << s(error);

    // libpq quotes the bad part of an address it cannot parse: here the password itself.
    error.clear();
    EXPECT_EQ(PgConnection::connect("postgresql://ana:Pw%zzSecret@h/shop", &error), nullptr);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_FALSE(error.contains("Pw%zzSecret")) << s(error);
    EXPECT_FALSE(error.contains("zzSecret")) << s(error);

    error.clear();
    EXPECT_EQ(
        PgConnection::connect("host=/nonexistent-quelmar-socket password='Sekr1t Pw'", &error),
        nullptr);
    EXPECT_FALSE(error.contains("Sekr1t")) << s(error);
}

TEST(PgConnect, UnansweringServerFailsWithinTheTimeout)
{
    // A non-routable address either fails at once or waits for the timeout, never longer.
    QElapsedTimer timer;
    timer.start();
    QString error;
    EXPECT_EQ(
        PgConnection::connect("postgresql://ana@10.255.255.1:5432/shop?connect_timeout=2", &error),
        nullptr);
    EXPECT_LT(timer.elapsed(), 8000);
    EXPECT_FALSE(error.isEmpty());
}

class PgConnectionTest : public quel::test::PgServerTest
{
protected:
    void SetUp() override
    {
        PgServerTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        QString error;
        m_conn = PgConnection::connect(pgAddress(), &error);
        ASSERT_TRUE(m_conn) << s(error);
    }
    void run(const QString& sql)
    {
        const PgResult result = m_conn->exec(sql);
        ASSERT_TRUE(result.ok()) << s(sql) << ": " << s(result.error());
    }
    std::unique_ptr<PgConnection> m_conn;
};

TEST_F(PgConnectionTest, ExecAndTransactions)
{
    EXPECT_GE(m_conn->serverVersion(), 130000);
    EXPECT_TRUE(m_conn->isOk());
    EXPECT_FALSE(m_conn->address().isEmpty());
    EXPECT_EQ(m_conn->transactionStatus(), PgTransaction::Idle);

    run("CREATE TABLE t (id integer, name text)");
    PgResult insert = m_conn->exec("INSERT INTO t VALUES (1, 'a'), (2, 'b'), (3, NULL)");
    EXPECT_EQ(insert.status(), PgResult::Status::CommandOk);
    EXPECT_EQ(insert.affectedRows(), 3);

    run("BEGIN");
    EXPECT_EQ(m_conn->transactionStatus(), PgTransaction::InTransaction);
    EXPECT_EQ(m_conn->exec("UPDATE t SET name = 'x' WHERE id >= 2").affectedRows(), 2);
    EXPECT_FALSE(m_conn->exec("SELECT nosuchcolumn FROM t").ok());
    EXPECT_EQ(m_conn->transactionStatus(), PgTransaction::InFailedTransaction);
    run("ROLLBACK");
    EXPECT_EQ(m_conn->transactionStatus(), PgTransaction::Idle);

    const PgResult rows = m_conn->exec("SELECT id, name FROM t ORDER BY id");
    ASSERT_EQ(rows.status(), PgResult::Status::TuplesOk);
    ASSERT_EQ(rows.rows(), 3);
    EXPECT_EQ(rows.columnNames(), QStringList({ "id", "name" }));
    EXPECT_EQ(rows.columnIndex("name"), 1);
    EXPECT_EQ(rows.columnIndex("nope"), -1);
    EXPECT_EQ(rows.text(1, 1), "b"); // the update was rolled back
    EXPECT_TRUE(rows.isNull(2, 1));
    EXPECT_FALSE(rows.isNull(2, 0));
    EXPECT_EQ(rows.bytes(0, 0), "1");
    EXPECT_EQ(rows.affectedRows(), 3);
}

TEST_F(PgConnectionTest, ErrorsCarryTheServersMessageAndState)
{
    const PgResult syntax = m_conn->exec("SELEC 1");
    EXPECT_EQ(syntax.status(), PgResult::Status::Error);
    EXPECT_FALSE(syntax.ok());
    EXPECT_EQ(syntax.sqlState(), "42601");
    EXPECT_FALSE(syntax.error().isEmpty());
    EXPECT_FALSE(syntax.error().startsWith("ERROR")) << s(syntax.error());
    EXPECT_FALSE(syntax.error().contains('\n')) << s(syntax.error());

    EXPECT_EQ(m_conn->exec("SELECT * FROM missing_table").sqlState(), "42P01");

    run("CREATE TABLE k (id integer PRIMARY KEY)");
    run("INSERT INTO k VALUES (1)");
    const PgResult duplicate = m_conn->exec("INSERT INTO k VALUES (1)");
    EXPECT_EQ(duplicate.sqlState(), "23505");
    EXPECT_TRUE(duplicate.error().contains("(id)=(1)")) << s(duplicate.error());

    EXPECT_EQ(m_conn->exec("").status(), PgResult::Status::EmptyQuery);
    // The session is still usable after errors.
    EXPECT_TRUE(m_conn->exec("SELECT 1").ok());
}

TEST_F(PgConnectionTest, ParametersOfEveryKindRoundTrip)
{
    run("CREATE TABLE p (i8 bigint, i4 integer, d double precision, t text, b text, "
        "ts timestamp, n text, flag boolean)");
    const QString chinese = QStringLiteral("李宁's \"运动\" 鞋 O'Brien\\; DROP TABLE p; --");
    const qlonglong big = 9007199254740993LL; // not representable as a double
    const double third = 1.0 / 3.0;
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 5, 9));
    const std::vector<QVariant> values = { QVariant(big), QVariant(int(-2147483647)),
        QVariant(third), QVariant(chinese), QVariant(QByteArray("raw \xe4\xb8\xad bytes")),
        QVariant(when), QVariant(), QVariant(true) };
    const PgResult insert
        = m_conn->execParams("INSERT INTO p VALUES ($1,$2,$3,$4,$5,$6,$7,$8)", values);
    ASSERT_TRUE(insert.ok()) << s(insert.error());
    EXPECT_EQ(insert.affectedRows(), 1);

    const PgResult back = m_conn->exec("SELECT * FROM p");
    ASSERT_EQ(back.rows(), 1);
    EXPECT_EQ(back.text(0, 0).toLongLong(), big);
    EXPECT_EQ(back.text(0, 1).toInt(), -2147483647);
    EXPECT_EQ(back.text(0, 2).toDouble(), third);
    EXPECT_EQ(back.text(0, 3), chinese);
    EXPECT_EQ(back.text(0, 4), QString::fromUtf8("raw \xe4\xb8\xad bytes"));
    EXPECT_EQ(back.text(0, 5), "2024-02-29 13:05:09");
    EXPECT_TRUE(back.isNull(0, 6));
    EXPECT_EQ(back.text(0, 7), "t");
    EXPECT_EQ(back.columnTypes(),
        (std::vector<PgOid> { pgtype::kInt8, pgtype::kInt4, pgtype::kFloat8, pgtype::kText,
            pgtype::kText, pgtype::kTimestamp, pgtype::kText, pgtype::kBool }));

    // Doubles keep every digit, including the extremes.
    for (double d : { 0.1 + 0.2, 1e-300, -1.7976931348623157e308, 123456789.125 }) {
        const PgResult r = m_conn->execParams("SELECT $1::float8", { QVariant(d) });
        ASSERT_TRUE(r.ok()) << s(r.error());
        EXPECT_EQ(r.text(0, 0).toDouble(), d);
    }
    const PgResult nan = m_conn->execParams("SELECT $1::float8", { QVariant(qQNaN()) });
    EXPECT_EQ(nan.text(0, 0), "NaN");

    // Text that the server cannot hold is refused before anything is sent, not cut short.
    const PgResult nul = m_conn->execParams(
        "INSERT INTO p (t) VALUES ($1)", { QVariant(QString::fromLatin1("a\0b", 3)) });
    EXPECT_FALSE(nul.ok());
    EXPECT_TRUE(nul.error().contains("$1")) << s(nul.error());
    EXPECT_EQ(m_conn->exec("SELECT count(*) FROM p").text(0, 0), "1");

    // A value the server cannot read as the column's type is an error, not a silent NULL.
    const PgResult bad = m_conn->execParams("INSERT INTO p (i4) VALUES ($1)", { QVariant("x") });
    EXPECT_FALSE(bad.ok());
    EXPECT_EQ(bad.sqlState(), "22P02");
}

TEST_F(PgConnectionTest, PreparedStatements)
{
    run("CREATE TABLE q (id bigint, title text)");
    ASSERT_TRUE(m_conn->prepare("ins", "INSERT INTO q VALUES ($1, $2)", 2).ok());
    for (int i = 0; i < 3; ++i) {
        const PgResult r = m_conn->execPrepared(
            "ins", { QVariant(qlonglong(i)), QVariant(QStringLiteral("商品%1").arg(i)) });
        ASSERT_TRUE(r.ok()) << s(r.error());
        EXPECT_EQ(r.affectedRows(), 1);
    }
    EXPECT_TRUE(m_conn->execPrepared("ins", { QVariant(), QVariant() }).ok());
    // Wrong parameter count, a name used twice and an unknown name are errors.
    EXPECT_FALSE(m_conn->execPrepared("ins", { QVariant(1) }).ok());
    EXPECT_FALSE(m_conn->prepare("ins", "SELECT 1").ok());
    EXPECT_FALSE(m_conn->execPrepared("nosuch", {}).ok());
    EXPECT_FALSE(m_conn->prepare("broken", "SELEC 1").ok());

    ASSERT_TRUE(m_conn->prepare("get", "SELECT title FROM q WHERE id = $1").ok());
    const PgResult got = m_conn->execPrepared("get", { QVariant(2) });
    ASSERT_EQ(got.rows(), 1);
    EXPECT_EQ(got.text(0, 0), QStringLiteral("商品2"));
    EXPECT_EQ(m_conn->exec("SELECT count(*) FROM q").text(0, 0), "4");
}

TEST_F(PgConnectionTest, DescribeGivesColumnTypesWithoutRunning)
{
    run("CREATE TABLE d (a smallint, b integer, c bigint, e real, f double precision, "
        "g numeric(10,2), h text, i varchar(20), j char(3), k timestamp, l timestamptz, m date, "
        "n boolean)");
    run("INSERT INTO d (a) VALUES (1), (2)");
    const std::vector<PgOid> expected = { pgtype::kInt2, pgtype::kInt4, pgtype::kInt8,
        pgtype::kFloat4, pgtype::kFloat8, pgtype::kNumeric, pgtype::kText, pgtype::kVarchar,
        pgtype::kBpchar, pgtype::kTimestamp, pgtype::kTimestamptz, pgtype::kDate, pgtype::kBool };

    ASSERT_TRUE(m_conn->prepare("wipe", "DELETE FROM d WHERE a > $1 RETURNING *").ok());
    const PgResult described = m_conn->describePrepared("wipe");
    ASSERT_TRUE(described.ok()) << s(described.error());
    EXPECT_EQ(described.columnTypes(), expected);
    EXPECT_EQ(described.columnNames().join(','), "a,b,c,e,f,g,h,i,j,k,l,m,n");
    EXPECT_EQ(described.rows(), 0);
    ASSERT_EQ(described.paramCount(), 1);
    EXPECT_EQ(described.paramType(0), pgtype::kInt2);

    const PgResult adHoc = m_conn->describe("DELETE FROM d RETURNING a, h, count_me");
    EXPECT_FALSE(adHoc.ok()); // no such column: found without running
    const PgResult query = m_conn->describe("DELETE FROM d RETURNING k AS when_seen, a + 1 AS x");
    ASSERT_TRUE(query.ok()) << s(query.error());
    EXPECT_EQ(query.columnNames(), QStringList({ "when_seen", "x" }));
    EXPECT_EQ(query.columnTypes(), (std::vector<PgOid> { pgtype::kTimestamp, pgtype::kInt4 }));
    EXPECT_FALSE(m_conn->describePrepared("nosuch").ok());

    EXPECT_EQ(m_conn->exec("SELECT count(*) FROM d").text(0, 0), "2");
}

TEST_F(PgConnectionTest, CitextIsFoundByName)
{
    EXPECT_EQ(m_conn->citextOid(), 0u);
    run("CREATE EXTENSION citext");
    run("CREATE TABLE c (name citext)");
    const PgOid oid = m_conn->citextOid();
    EXPECT_NE(oid, 0u);
    EXPECT_EQ(m_conn->exec("SELECT name FROM c").columnType(0), oid);
    EXPECT_EQ(m_conn->citextOid(), oid);
}

} // namespace
