// Server databases in the catalogue: addresses kept as they are, never with a password, and
// deleting one only forgets it.
#include "db/connection.h"
#include "db/database.h"
#include "db_pg/server_address.h"
#include "store/catalogue.h"
#include "store/compaction.h"
#include "store/database_key.h"
#include "store/database_pool.h"
#include "store/db_operate.h"
#include "support/pg_server.h"
#include "support/store_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

using namespace quel;
using namespace quel::store;
using namespace quel::db;
using namespace quel::db_pg;
using quel::test::FakeFeedback;
using quel::test::TempDir;

namespace {

using Kind = NewDatabaseOutcome::Kind;
// Says yes to every removal question.
const auto yes = [](const QString&, const QString&) { return true; };

const QString kSep = QStringLiteral("〗★〖");
const QString kTeam = QStringLiteral("postgresql://ana@db.example:5432/team");

class ServerCatalogueTest : public ::testing::Test
{
protected:
    void TearDown() override { DatabasePool::shared().releaseAll(); }

    void writeCatalogue(const QStringList& fields)
    {
        m_dir.write(QStringLiteral("DB.txt"), fields.join(kSep).toUtf8());
    }
    QString catalogueText() const
    {
        return QString::fromUtf8(m_dir.read(QStringLiteral("DB.txt")));
    }
    QString path(const QString& file) const { return m_dir.file(file); }

    TempDir m_dir;
    Catalogue m_catalogue { m_dir.path() };
    FakeFeedback m_feedback;
};

} // namespace

TEST(ServerAddress, PasswordsAreFoundInEveryForm)
{
    for (const char* address : { "postgresql://ana:secret@host/db", "postgres://ana:@host:5432/db",
             "postgresql://host/db?password=x",
             "postgresql://ana@host/db?sslmode=require&PASSWORD=x",
             "postgresql://ana@host/db?pass%77ord=x" }) {
        EXPECT_TRUE(ServerAddressHoldsPassword(QString::fromUtf8(address))) << address;
        EXPECT_EQ(ServerAddressProblem(QString::fromUtf8(address)), serverPasswordRefusedMessage());
    }
    // A port or an IPv6 host is no password; neither is a colon in the database's settings.
    for (const char* address : { "postgresql://ana@host:5432/db", "postgresql://[::1]:5432/db",
             "postgresql://ana@[::1]/db?options=-c%20a:b", "postgresql:///db?host=/tmp/s" }) {
        EXPECT_FALSE(ServerAddressHoldsPassword(QString::fromUtf8(address))) << address;
        EXPECT_TRUE(ServerAddressProblem(QString::fromUtf8(address)).isEmpty()) << address;
    }
    EXPECT_TRUE(serverPasswordRefusedMessage().contains(QStringLiteral("~/.pgpass")));
    EXPECT_TRUE(serverPasswordRefusedMessage().contains(QStringLiteral("PGPASSWORD")));
    EXPECT_FALSE(ServerAddressProblem(QStringLiteral("postgresql://")).isEmpty());
    EXPECT_FALSE(ServerAddressProblem(QStringLiteral("/data/DATA.mdb")).isEmpty());
    EXPECT_FALSE(ServerAddressProblem(QStringLiteral("postgresql://a@h/d b")).isEmpty());
}

TEST_F(ServerCatalogueTest, ServerEntriesAreSelectedByTheirWholeAddress)
{
    writeCatalogue({ QStringLiteral("默认"), path(QStringLiteral("DATA.mdb")) });
    ASSERT_TRUE(m_catalogue.AddCatalogueEntry(QStringLiteral("团队"), kTeam));
    EXPECT_TRUE(m_catalogue.SelectCatalogueEntry(QStringLiteral("团队")));
    EXPECT_EQ(m_catalogue.currentDatabaseFile(), kTeam);
    EXPECT_EQ(m_catalogue.currentDatabasePath(), kTeam);
    EXPECT_EQ(m_catalogue.currentDatabaseName(), QStringLiteral("团队"));
    core::SilentFeedback silent;
    EXPECT_EQ(DB_Operate(m_catalogue, silent).currentDatabasePath(), kTeam);
    EXPECT_EQ(DB_Operate(m_catalogue, silent).dataFolder(), m_dir.path());

    // A restart opens the server again; going back to the file works as before.
    Catalogue reloaded(m_dir.path());
    reloaded.LoadCurrentDatabase();
    EXPECT_EQ(reloaded.currentDatabasePath(), kTeam);
    EXPECT_TRUE(reloaded.SelectCatalogueEntry(QStringLiteral("默认")));
    EXPECT_EQ(reloaded.currentDatabasePath(), path(QStringLiteral("DATA.mdb")));
    EXPECT_EQ(catalogueText().split(kSep),
        (QStringList { QStringLiteral("默认"), path(QStringLiteral("DATA.mdb")),
            QStringLiteral("团队"), kTeam }));
}

TEST_F(ServerCatalogueTest, DeletingAServerEntryAsksAndDropsNothing)
{
    const QString other = QStringLiteral("postgresql://ana@db.example/other");
    writeCatalogue({ QStringLiteral("默认"), path(QStringLiteral("DATA.mdb")),
        QStringLiteral("团队"), kTeam, QStringLiteral("其他"), other });
    const QString before = catalogueText();

    bool answer = false;
    QStringList asked;
    const auto confirm = [&](const QString& name, const QString& address) {
        asked << name + u' ' + address;
        return answer;
    };
    EXPECT_EQ(m_catalogue.DeleteCatalogueEntry(QStringLiteral("团队"), confirm),
        DeleteOutcome::NotDeleted);
    EXPECT_EQ(asked, QStringList { QStringLiteral("团队 ") + kTeam });
    EXPECT_EQ(catalogueText(), before);

    answer = true;
    EXPECT_EQ(
        m_catalogue.DeleteCatalogueEntry(QStringLiteral("团队"), confirm), DeleteOutcome::Deleted);
    EXPECT_EQ(catalogueText().split(kSep),
        (QStringList { QStringLiteral("默认"), path(QStringLiteral("DATA.mdb")),
            QStringLiteral("其他"), other }));
    // Nothing else in the data folder went with it.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files), QStringList { QStringLiteral("DB.txt") });

    // The current server entry is refused like a current file, without a question.
    ASSERT_TRUE(m_catalogue.SelectCatalogueEntry(QStringLiteral("其他")));
    asked.clear();
    EXPECT_EQ(m_catalogue.DeleteCatalogueEntry(QStringLiteral("其他"), confirm),
        DeleteOutcome::InUseRefused);
    EXPECT_TRUE(asked.isEmpty());
}

TEST_F(ServerCatalogueTest, NewServerDatabaseRefusesPasswordsAndUnreachableServers)
{
    // A password never reaches DB.txt, whichever way it is offered.
    const NewDatabaseOutcome withPassword = m_catalogue.NewServerDatabase(
        QStringLiteral("团队"), QStringLiteral("postgresql://ana:geheim@h/team"));
    EXPECT_EQ(withPassword.kind, Kind::AddressProblem);
    EXPECT_EQ(withPassword.name, QStringLiteral("团队"));
    EXPECT_TRUE(withPassword.detail.contains(QStringLiteral("~/.pgpass")));
    EXPECT_FALSE(m_catalogue.AddCatalogueEntry(
        QStringLiteral("团队"), QStringLiteral("postgresql://h/team?password=geheim")));
    EXPECT_FALSE(QFileInfo::exists(m_catalogue.catalogueFile()));

    // Not an address, an address holding the separator, a taken name.
    EXPECT_EQ(
        m_catalogue.NewServerDatabase(QStringLiteral("团队"), QStringLiteral("team.example")).kind,
        Kind::AddressProblem);
    EXPECT_EQ(
        m_catalogue.NewServerDatabase(QStringLiteral("团队"), kTeam + kSep + QStringLiteral("x"))
            .kind,
        Kind::Failed);
    EXPECT_EQ(m_catalogue.NewServerDatabase(QStringLiteral("默认"), kTeam).kind, Kind::NameTaken);
    // A blank name or address ends silently.
    EXPECT_EQ(m_catalogue.NewServerDatabase(QStringLiteral("  "), kTeam).kind, Kind::Nothing);
    EXPECT_EQ(m_catalogue.NewServerDatabase(QStringLiteral("团队"), QStringLiteral(" ")).kind,
        Kind::Nothing);

    // A server that cannot be reached is named with the reason and nothing is recorded.
    const QString unreachable = QStringLiteral("postgresql://nobody@127.0.0.1:1/none");
    const NewDatabaseOutcome down
        = m_catalogue.NewServerDatabase(QStringLiteral("团队"), unreachable);
    EXPECT_EQ(down.kind, Kind::Unreachable);
    EXPECT_EQ(down.address, unreachable);
    EXPECT_FALSE(down.detail.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(m_catalogue.catalogueFile()));
}

TEST_F(ServerCatalogueTest, TheRunsDatabaseLeavesTheCatalogueAlone)
{
    writeCatalogue({ QStringLiteral("默认"), path(QStringLiteral("DATA.mdb")),
        QStringLiteral("团队"), kTeam, QStringLiteral("鞋"), path(QStringLiteral("DATA1.mdb")) });
    const QString before = catalogueText();

    m_catalogue.useDatabaseForRun(kTeam);
    m_catalogue.LoadCurrentDatabase();
    EXPECT_EQ(m_catalogue.currentDatabasePath(), kTeam);
    EXPECT_EQ(m_catalogue.currentDatabaseName(), QStringLiteral("团队"));
    // The database in use for the run cannot be deleted either.
    EXPECT_EQ(
        m_catalogue.DeleteCatalogueEntry(QStringLiteral("团队"), yes), DeleteOutcome::InUseRefused);

    // A file elsewhere keeps its own path and is named by it.
    const QString elsewhere = path(QStringLiteral("sub/mine.mdb"));
    Catalogue run(m_dir.path());
    run.useDatabaseForRun(elsewhere);
    run.LoadCurrentDatabase();
    EXPECT_EQ(run.currentDatabasePath(), elsewhere);
    EXPECT_EQ(run.currentDatabaseName(), elsewhere);
    // A file of the catalogue given by path takes its catalogue name and is protected too.
    run.useDatabaseForRun(path(QStringLiteral("DATA1.mdb")));
    EXPECT_EQ(run.currentDatabaseName(), QStringLiteral("鞋"));
    EXPECT_EQ(run.DeleteCatalogueEntry(QStringLiteral("鞋"), yes), DeleteOutcome::InUseRefused);
    EXPECT_EQ(catalogueText(), before);

    // Choosing from the catalogue ends the run's database, even the first record.
    EXPECT_TRUE(run.SelectCatalogueEntry(QStringLiteral("默认")));
    EXPECT_EQ(run.currentDatabasePath(), path(QStringLiteral("DATA.mdb")));
    EXPECT_EQ(catalogueText(), before);
}

TEST_F(ServerCatalogueTest, CompactingAServerDatabaseWritesNoFiles)
{
    const QByteArray oldTemp = qgetenv("TMPDIR");
    QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
    qputenv("TMPDIR", path(QStringLiteral("tmp")).toUtf8());
    const QString unreachable = QStringLiteral("postgresql://nobody@127.0.0.1:1/none");
    EXPECT_FALSE(
        CompactDatabaseFile(unreachable, QString::fromLatin1(kDatabasePassword), true, m_feedback));
    ASSERT_EQ(m_feedback.messages.size(), 1);
    EXPECT_TRUE(m_feedback.messages[0].startsWith(QStringLiteral("数据库压缩失败（")));
    EXPECT_EQ(m_feedback.events.value(0), QStringLiteral("start 开始压缩数据库…… 3 0"));
    EXPECT_FALSE(m_feedback.open);
    EXPECT_TRUE(QDir(path(QStringLiteral("tmp"))).isEmpty());
    qputenv("TMPDIR", oldTemp);
}

namespace {

// The same on the throw-away test server: a database of its own per test.
class ServerCatalogueOnServerTest : public quel::test::PgServerTest
{
protected:
    void TearDown() override
    {
        DatabasePool::shared().releaseAll();
        PgServerTest::TearDown();
    }

    TempDir m_dir;
    Catalogue m_catalogue { m_dir.path() };
    FakeFeedback m_feedback;
};

} // namespace

TEST_F(ServerCatalogueOnServerTest, ANewServerDatabaseIsUsedCompactedAndForgottenIntact)
{
    const QString address = pgAddress();
    const NewDatabaseOutcome created
        = m_catalogue.NewServerDatabase(QStringLiteral("团队"), address);
    ASSERT_EQ(created.kind, Kind::Created) << created.detail.toStdString();
    EXPECT_EQ(
        QString::fromUtf8(m_dir.read(QStringLiteral("DB.txt"))).split(kSep).value(3), address);
    // Recording it twice under another name is refused.
    EXPECT_EQ(
        m_catalogue.NewServerDatabase(QStringLiteral("再一次"), address).kind, Kind::AddressListed);

    // Selected, it is where the program's statements go; the empty database got its tables.
    ASSERT_TRUE(m_catalogue.SelectCatalogueEntry(QStringLiteral("团队")));
    core::SilentFeedback silent;
    DB_Operate db(m_catalogue, silent);
    ASSERT_TRUE(db.TableExists(QStringLiteral("产品表")));
    ASSERT_TRUE(db.ExecuteSql(QStringLiteral("INSERT INTO 产品表 (PCode) VALUES ('kept')")));

    // Compaction tidies the server in place: the progress shape of a file, no backup copy.
    const QByteArray oldTemp = qgetenv("TMPDIR");
    QDir(m_dir.path()).mkdir(QStringLiteral("tmp"));
    qputenv("TMPDIR", m_dir.file(QStringLiteral("tmp")).toUtf8());
    m_feedback.messages.clear();
    DB_Operate shown(m_catalogue, m_feedback);
    EXPECT_TRUE(shown.CompactCurrentDatabase()) << m_feedback.messages.join(u'\n').toStdString();
    qputenv("TMPDIR", oldTemp);
    EXPECT_EQ(m_feedback.events,
        (QStringList { QStringLiteral("start 开始压缩数据库…… 3 0"), QStringLiteral("step 1 pages"),
            QStringLiteral("step 1 pages"), QStringLiteral("close") }));
    EXPECT_TRUE(m_feedback.messages.isEmpty());
    EXPECT_TRUE(QDir(m_dir.file(QStringLiteral("tmp"))).isEmpty());

    // Forgetting it leaves the server's tables and rows where they are.
    ASSERT_TRUE(m_catalogue.SelectCatalogueEntry(QStringLiteral("默认")));
    EXPECT_EQ(
        m_catalogue.DeleteCatalogueEntry(QStringLiteral("团队"), yes), DeleteOutcome::Deleted);
    EXPECT_EQ(m_catalogue.names(), QStringList { QStringLiteral("默认") });
    DatabasePool::shared().releaseAll();
    QString error;
    auto reopened = DatabasePool::shared().acquire(address, &error);
    ASSERT_TRUE(reopened) << error.toStdString();
    Catalogue direct(m_dir.path());
    direct.useDatabaseForRun(address);
    DB_Operate again(direct, silent);
    EXPECT_EQ(again
                  .LookupValue(QStringLiteral("产品表"), QStringLiteral("kept"),
                      QStringLiteral("PCode"), QStringLiteral("PCode"))
                  .toString(),
        QStringLiteral("kept"));
}

TEST_F(ServerCatalogueOnServerTest, OpeningWaitsForNoOtherCopysWork)
{
    QString error;
    // The first user makes the tables and indexes; then another copy holds a write open.
    auto first = OpenDatabase(pgAddress(), {}, &error);
    ASSERT_TRUE(first) << error.toStdString();
    Transaction busy(first);
    ASSERT_TRUE(
        first->execute(QStringLiteral("INSERT INTO 交易表(PID,BCode) VALUES(1,'b')"), &error))
        << error.toStdString();
    ASSERT_TRUE(first->execute(
        QStringLiteral("INSERT INTO 价格历史(PID,Dat) VALUES(1,#2026-12-01#)"), &error))
        << error.toStdString();

    // Opening it again (as every page and batch command does) must not wait for that write:
    // a lock it asked for would be refused after this long.
    qputenv("PGOPTIONS", "-c lock_timeout=5000");
    QElapsedTimer clock;
    clock.start();
    auto second = DatabasePool::shared().acquire(pgAddress(), &error);
    const qint64 ms = clock.elapsed();
    qunsetenv("PGOPTIONS");
    ASSERT_TRUE(second) << error.toStdString();
    EXPECT_LT(ms, 4000) << "the open waited for the other session's transaction";
    EXPECT_TRUE(
        second->execute(QStringLiteral("INSERT INTO 交易表(PID,BCode) VALUES(2,'c')"), &error))
        << error.toStdString();
    EXPECT_TRUE(busy.commit());
}
