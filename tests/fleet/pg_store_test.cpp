// The fleet's rounds on a PostgreSQL server started by the test: the same rows as the SQLite
// file for the same polls; the server gone for a while and the service restarted meanwhile,
// with nothing lost, nothing doubled and the order kept; a round written again counts once;
// a lease that cannot be renewed runs out, and comes back with the server.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <thread>

#include "fleet/fleet_database.h"
#include "fleet/fleet_poller.h"
#include "fleet/fleet_schema.h"
#include "fleet/fleet_store.h"
#include "fleet/poll_values.h"
#include "fleet/job_store.h"
#include "fleet/postgres/fleet_lease.h"
#include "fleet/postgres/pg_job_store.h"
#include "fleet/postgres/pg_status.h"
#include "fleet_sims.h"
#include "pg_server.h"
#include "support/temp_folder.h"

using namespace kavrel::fleet;
using kavrel::testing::FleetSims;
using kavrel::testing::PgServer;
using namespace std::chrono_literals;

namespace {

PgServer& server() { return kavrel::testing::sharedPgServer(); }

#define REQUIRE_SERVER()                                                                  \
    if (!server().unavailable().empty()) GTEST_SKIP() << server().unavailable()

std::unique_ptr<FleetStore> pgStore(const std::string& address, const std::string& spool,
                                    const std::vector<FleetModule>& modules, StoreLimits limits = {}) {
    std::string error;
    auto database = openPostgresPolls(address, error);
    return std::make_unique<FleetStore>(std::move(database), error, spool, modules, limits);
}

// SQLite's rows read as the server's are (kavrel::testing::pgRows).
using Table = kavrel::testing::PgTable;
using kavrel::testing::pgRows;

// SQLite's values in PostgreSQL's spelling: a REAL through a double and printed shortest.
Table sqliteRows(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open(path.c_str(), &db);
    sqlite3_stmt* q = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &q, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    Table out;
    while (sqlite3_step(q) == SQLITE_ROW) {
        out.emplace_back();
        for (int j = 0; j < sqlite3_column_count(q); ++j) {
            switch (sqlite3_column_type(q, j)) {
            case SQLITE_NULL: out.back().push_back("∅"); break;
            case SQLITE_FLOAT: {
                char text[32];
                std::snprintf(text, sizeof text, "%.17g", sqlite3_column_double(q, j));
                out.back().push_back(text);
                break;
            }
            default: out.back().push_back(reinterpret_cast<const char*>(sqlite3_column_text(q, j)));
            }
        }
    }
    sqlite3_finalize(q);
    sqlite3_close(db);
    return out;
}

// Doubles printed in full on both sides, so that equal numbers read as equal texts.
Table normalised(Table table) {
    for (auto& row : table)
        for (auto& cell : row) {
            if (cell == "∅" || cell.find_first_of(".eE") == std::string::npos) continue;
            char* end = nullptr;
            const double d = std::strtod(cell.c_str(), &end);
            if (end && *end == 0) {
                char text[32];
                std::snprintf(text, sizeof text, "%.17g", d);
                cell = text;
            }
        }
    return table;
}

void waitUntil(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

std::vector<FleetModule> someModules(int count) {
    std::vector<FleetModule> modules(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        modules[static_cast<std::size_t>(i)].name = "M" + std::to_string(i + 1);
        modules[static_cast<std::size_t>(i)].host = "127.0.0.1";
    }
    return modules;
}

// Rounds on a simulated clock: round r of a 5 s schedule, each module at its own phase.
void recordRounds(FleetStore& store, std::size_t modules, int from, int to) {
    constexpr long long kStart = 1'780'000'000'000;
    for (int r = from; r < to; ++r) {
        for (std::size_t m = 0; m < modules; ++m) {
            PollRecord record;
            record.module = m;
            record.started = WallTime(std::chrono::milliseconds(kStart + r * 5000LL + static_cast<long long>(m) * 10 + 3));
            record.lateSeconds = 0.003;
            record.durationMs = 40;
            record.outcome = m % 4 == 3 ? Outcome::Refused : Outcome::NoAnswer;
            record.sequence = r;
            store.record(record);
        }
        store.endRound();
    }
}

} // namespace

TEST(PostgresStore, HoldsTheRowsTheSqliteFileHoldsForTheSamePolls) {
    REQUIRE_SERVER();
    const kavrel::testing::TempFolder folder;
    const std::string address = server().freshDatabase("same_rows");
    FleetSims sims;
    kavrel::sim::SimOptions plain;
    plain.monitor.extMode = 0;
    sims.add("H1");
    sims.add("H2", plain);
    sims.addRefusing("REFUSED");
    std::vector<FleetModule> modules = sims.modules();
    const std::string sqlitePath = (folder.path / "fleet.db").string();
    {
        FleetStore file(sqlitePath, modules);
        auto pg = pgStore(address, (folder.path / "pg-rounds.spool").string(), modules);
        ASSERT_EQ(file.error(), "");
        ASSERT_EQ(pg->error(), "");
        pg->setFigures([] { return std::vector<std::pair<std::string, long long>>{{"mqtt_dropped", 2}}; });
        file.setFigures([] { return std::vector<std::pair<std::string, long long>>{{"mqtt_dropped", 2}}; });
        SinkFan sinks;
        sinks.add(file);
        sinks.add(*pg);
        FleetTiming timing;
        timing.interval = std::chrono::milliseconds(200);
        FleetPoller poller(modules, timing, sinks);
        StopRequest stop;
        poller.run(std::chrono::milliseconds(700), stop);
        sinks.finish();
        EXPECT_EQ(pg->tally().lost + pg->tally().waiting, 0);
        EXPECT_GT(pg->tally().stored, 6);
    }
    std::string all = "module, started, started_ms, late_ms, duration_ms, outcome";
    for (const auto& c : readingColumns()) all += ", " + c;
    all += ", reason, incomplete";
    const std::string order = " FROM polls ORDER BY module, started_ms";
    const Table fromFile = normalised(sqliteRows(sqlitePath, "SELECT " + all + order));
    EXPECT_EQ(normalised(pgRows(address, "SELECT " + all + order)), fromFile);
    EXPECT_FALSE(fromFile.empty());
    const std::string modulesSql = "SELECT name, endpoint, last_outcome, last_poll, last_poll_ms, last_good, last_good_ms, "
                                   "attempts, failures, skips, last_reason FROM modules ORDER BY name";
    EXPECT_EQ(normalised(pgRows(address, modulesSql)), normalised(sqliteRows(sqlitePath, modulesSql)));
    EXPECT_EQ(pgRows(address, "SELECT name, value FROM poller_figures"), (Table{{"mqtt_dropped", "2"}}));
    EXPECT_EQ(pgRows(address, "SELECT value FROM fleet_meta WHERE name = 'schema_version'"), (Table{{"1"}}));
}

TEST(PostgresStore, AnOutageAndARestartMeanwhileLoseNothingDoubleNothingAndKeepTheOrder) {
    REQUIRE_SERVER();
    const kavrel::testing::TempFolder folder;
    const std::string address = server().freshDatabase("outage");
    const std::string spool = (folder.path / "pg-rounds.spool").string();
    constexpr int kModules = 40;
    const auto modules = someModules(kModules);
    const StoreLimits limits{.roundsInMemory = 2, .spoolBytes = 64 << 20, .busyWaitMs = 20, .finalTries = 1};
    // A service's lease on the same server: without the server it polls nothing.
    kavrel::fleet::postgres::FleetLease lease(address, {.lease = 1000ms, .renewEvery = 300ms, .member = "solo"});
    const auto holds = [&](bool wanted) {
        for (int i = 0; i < 300 && lease.holdsLease(std::chrono::steady_clock::now()) != wanted; ++i)
            std::this_thread::sleep_for(10ms);
        return lease.holdsLease(std::chrono::steady_clock::now()) == wanted;
    };
    {
        auto first = pgStore(address, spool, modules, limits);
        recordRounds(*first, kModules, 0, 10);
        waitUntil([&] { return first->tally().stored == 10 * kModules; });
        ASSERT_EQ(first->tally().stored, 10 * kModules);
        // The server goes away for two minutes of rounds (24 at 5 s): the service keeps
        // polling, then is stopped itself, its rounds left in the spool.
        server().stop();
        const auto before = std::chrono::steady_clock::now();
        recordRounds(*first, kModules, 10, 22);
        EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(1)) << "recording waits on the server";
        first->finish();
        EXPECT_EQ(first->tally().waiting, 12 * kModules);
        EXPECT_EQ(first->tally().lost, 0);
    }
    {
        // Restarted while the server is still down: the old rounds stay first in the spool.
        auto second = pgStore(address, spool, modules, limits);
        ASSERT_EQ(second->error(), "") << "a server that is down is no reason to refuse to start";
        EXPECT_TRUE(holds(false)) << "the lease outlives the server";
        EXPECT_FALSE(lease.owns("M1", std::chrono::steady_clock::now()));
        recordRounds(*second, kModules, 22, 34);
        // All but the newest rounds wait on disk; those wait in memory.
        waitUntil([&] { return second->tally().waiting == 22 * kModules; });
        EXPECT_EQ(second->tally().waiting, 22 * kModules);
        EXPECT_EQ(second->waitingRounds(), 2u);
        ASSERT_TRUE(server().start());
        EXPECT_TRUE(holds(true)) << "the lease is not taken again";
        std::this_thread::sleep_for(600ms);   // the member counts once the others could have read it
        EXPECT_TRUE(lease.owns("M1", std::chrono::steady_clock::now())) << "the only member owns every module";
        waitUntil([&] { return second->tally().waiting == 0; });
        recordRounds(*second, kModules, 34, 36);
        second->finish();
        EXPECT_EQ(second->tally().stored, 26 * kModules);
        EXPECT_EQ(second->tally().waiting + second->tally().lost, 0);
    }
    {
        // A round written again (its acknowledgement lost with the connection): not doubled.
        auto replay = pgStore(address, spool, modules, limits);
        recordRounds(*replay, kModules, 30, 36);
        replay->finish();
        EXPECT_EQ(replay->tally().lost, 0);
    }
    EXPECT_EQ(pgRows(address, "SELECT count(*), count(DISTINCT (module, slot)) FROM polls"),
              (Table{{std::to_string(36 * kModules), std::to_string(36 * kModules)}}));
    // Committed in order: the heap holds each module's rows in the order of their times, and
    // each module's row names its last poll and counts each poll once.
    const Table byArrival = pgRows(address, "SELECT module, started_ms FROM polls ORDER BY ctid");
    std::map<std::string, long long> last;
    int outOfOrder = 0;
    for (const auto& row : byArrival) {
        const long long ms = std::stoll(row[1]);
        if (last.count(row[0]) && ms <= last[row[0]]) ++outOfOrder;
        last[row[0]] = ms;
    }
    EXPECT_EQ(outOfOrder, 0);
    EXPECT_EQ(pgRows(address, "SELECT count(*) FROM modules WHERE attempts = 36"), (Table{{std::to_string(kModules)}}));
    EXPECT_EQ(pgRows(address, "SELECT min(last_poll_ms) = max(p.started_ms) FROM modules JOIN polls p ON p.module = name "
                              "WHERE name = 'M1'"),
              (Table{{"t"}}));
}

TEST(PostgresStore, KeepsTheJobTablesAsTheSqliteFileDoesAndTheLastSuccessesForTheNextService) {
    REQUIRE_SERVER();
    const kavrel::testing::TempFolder folder;
    const std::string address = server().freshDatabase("jobs");
    const std::string sqlitePath = (folder.path / "fleet.db").string();
    JobReport collection;
    collection.moduleName = "K1";
    collection.outcome = JobOutcome::Ok;
    collection.started = WallTime(std::chrono::milliseconds(1'780'000'000'000));
    collection.ended = collection.started + 1500ms;
    collection.records = 420;
    collection.holes = 1;
    collection.lostRecords = 7;
    collection.newSegments = {"2026-12-09"};
    collection.archiveFile = "archiwa/K1.db";
    JobReport backup = collection;
    backup.kind = JobKind::Backup;
    backup.records = backup.holes = backup.lostRecords = 0;
    backup.newSegments.clear();
    backup.backupFile = "kopie/K1/a.kvl";
    backup.version = "Kavrel V3.6EL";
    backup.changes = {{"SMS1", "Numer SMS 1", "+48600100200", "+48600100201"}};
    JobReport failed = backup;
    failed.outcome = JobOutcome::Failed;
    failed.error = "brak odpowiedzi";
    failed.ended += 60s;
    failed.changes.clear();
    failed.backupFile.clear();
    const JobSchedule next{.module = 0, .kind = JobKind::Backup, .nextDue = failed.ended + 120s, .retries = 1};
    {
        JobStore file(sqlitePath);
        postgres::PgJobStore pg(address);
        ASSERT_EQ(pg.error(), "");
        const std::vector<FleetModule> modules = someModules(1);
        std::vector<FleetModule> named = modules;
        named[0].name = "K1";
        for (JobTables* t : {static_cast<JobTables*>(&file), static_cast<JobTables*>(&pg)}) {
            t->setNames(&named);
            for (const JobReport* r : {&collection, &backup, &failed}) t->jobDone(*r);
            t->scheduled(next);
            t->finish();
        }
        EXPECT_EQ(pg.failedWrites(), 0);
    }
    for (const std::string sql : {"SELECT module, kind, started, started_ms, ended_ms, attempt, outcome, error, records, "
                                  "holes, lost_records, new_segments, file, version, changes FROM jobs ORDER BY id",
                                  "SELECT module, time, time_ms, key, caption, before, after FROM config_changes",
                                  "SELECT * FROM module_jobs ORDER BY kind"})
        EXPECT_EQ(pgRows(address, sql), sqliteRows(sqlitePath, sql)) << sql;
    EXPECT_EQ(pgRows(address, "SELECT count(*) FROM jobs"), (Table{{"3"}}));
    EXPECT_EQ(pgRows(address, "SELECT after FROM config_changes"), (Table{{"+48600100201"}}));
    // Another service on the same server knows when each job last went well.
    const postgres::PgJobStore another(address);
    EXPECT_EQ(another.lastSuccess("K1", JobKind::Collect), collection.ended);
    EXPECT_EQ(another.lastSuccess("K1", JobKind::Backup), backup.ended);
    const FleetStatus status = postgres::readPostgresStatus(address);
    EXPECT_EQ(status.error, "");
}

TEST(PostgresStore, RefusesAMalformedAddressWithTheReason) {
    const auto choice = chooseFleetDatabase("postgresql://kavrel@127.0.0.1/fleet?no_such_option=1");
    ASSERT_TRUE(choice.postgres);
    EXPECT_EQ(choice.localBase + "-rounds.spool", "kavrel-fleet-pg-rounds.spool");
    const auto modules = someModules(1);
    const auto store = openFleetStore(choice, modules);
    EXPECT_NE(store->error().find("nieprawidłowy adres bazy PostgreSQL"), std::string::npos) << store->error();
    // A password written into the address never reaches a message.
    std::string error;
    EXPECT_EQ(openPostgresPolls("postgresql://kavrel:tajne@db.local/fleet", error)->describe(),
              "postgresql://kavrel@db.local/fleet");
    EXPECT_EQ(openPostgresPolls("host=db.local password=tajne dbname=fleet", error)->describe(),
              "host=db.local password=*** dbname=fleet");
}
