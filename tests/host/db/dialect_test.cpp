#include "host/db/dialect.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "component/error.h"
#include "host/db/database.h"
#include "host/db/odbc_connection_string.h"
#include "host/db/text.h"
#include "tests/support/sqlite_schema_shape.h"

namespace nv407::host {
namespace {

using ::testing::HasSubstr;
using testing::Lines;

// Whether every quote and parenthesis of a statement closes, outside quotes and $$ bodies.
bool Balanced(const std::string& sql) {
  int depth = 0;
  for (std::size_t i = 0; i < sql.size(); ++i) {
    if (sql[i] == '\'') {
      const std::size_t end = sql.find('\'', i + 1);
      if (end == std::string::npos) return false;
      i = end;  // a doubled quote opens again at once
    } else if (sql.compare(i, 2, "$$") == 0) {
      const std::size_t end = sql.find("$$", i + 2);
      if (end == std::string::npos || !Balanced(sql.substr(i + 2, end - i - 2))) return false;
      i = end + 1;
    } else if (sql[i] == '(') {
      ++depth;
    } else if (sql[i] == ')' && --depth < 0) {
      return false;
    }
  }
  return depth == 0;
}

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// "table: column, column; key (a, b)" of each CREATE TABLE, lower case, sorted.
Lines TablesOf(const std::vector<std::string>& statements) {
  static const std::regex table(R"(CREATE TABLE (\w+) \(([\s\S]*)\n  PRIMARY KEY \(([^)]*)\))");
  static const std::regex column(R"(\n  (\w+) )");
  Lines tables;
  for (const std::string& statement : statements) {
    std::smatch parts;
    if (!std::regex_search(statement, parts, table)) continue;
    std::string columns;
    const std::string body = parts[2];
    for (std::sregex_iterator it(body.begin(), body.end(), column), end; it != end; ++it) {
      if (!columns.empty()) columns += ", ";
      columns += (*it)[1].str();
    }
    tables.push_back(Lower(parts[1].str() + ": " + columns + "; key (" + parts[3].str() + ")"));
  }
  std::sort(tables.begin(), tables.end());
  return tables;
}

// No SQL Server runs here: its schema is read as text.
class SqlServerSchemaText : public ::testing::Test {
 protected:
  // The statements that start with `start`, in their order.
  Lines With(const std::string& start) const {
    Lines found;
    for (const std::string& statement : statements_)
      if (statement.starts_with(start)) found.push_back(statement);
    return found;
  }
  const std::vector<std::string> statements_ = SqlServerSchema();
};

// It makes the SQLite schema's tables, columns in the same order and keys; every statement
// closes what it opens; its guards compare the state case by case and name the folio.
TEST_F(SqlServerSchemaText, HasTheSqliteTablesAndGuardsTheCancelledPolicy) {
  EXPECT_EQ(TablesOf(statements_), testing::SqliteSchemaShape(false));
  // Codes compare exactly, whatever the database's collation ignores.
  for (const std::string& table : With("CREATE TABLE "))
    for (const char* code : {"Ps_Folio", "Es_Cve_Estado", "Cl_Cve_Cliente"})
      if (table.find(std::string("\n  ") + code + " ") != std::string::npos) {
        EXPECT_THAT(table, ::testing::ContainsRegex(
                               std::string(code) +
                               " VARCHAR\\([0-9]+\\) COLLATE Latin1_General_100_BIN2_UTF8"));
      }
  for (const std::string& statement : statements_) EXPECT_TRUE(Balanced(statement)) << statement;
  EXPECT_TRUE(Balanced(std::string(Traits(SqlDialect::kSqlServer).unfit_query)));
  // The server schema's tables are PostgreSQL's too, which run in the server tests.
  EXPECT_EQ(TablesOf(PostgreSqlSchema()), TablesOf(statements_));

  Lines guards = With("CREATE OR ALTER TRIGGER");
  std::erase_if(guards, [](const std::string& s) { return s.find("_cancelled ON") == s.npos; });
  ASSERT_EQ(guards.size(), 2u);
  for (const std::string& guard : guards) {
    EXPECT_THAT(guard, HasSubstr("Es_Cve_Estado COLLATE Latin1_General_100_BIN2 = 'CA'"));
    EXPECT_THAT(guard, HasSubstr("CONCAT(N'La póliza ', @folio, N' ya fue cancelada; cárguela "
                                 "de nuevo'); THROW 51000, @message, 1;"));
  }
  EXPECT_THAT(guards[0], HasSubstr("ON Poliza_Servicio AFTER UPDATE"));
  // The policy's guard runs first, before the operators' trigger that it lets through.
  EXPECT_EQ(With("EXEC sp_settriggerorder"),
            Lines{"EXEC sp_settriggerorder @triggername = 'Poliza_Servicio_cancelled', @order = "
                  "'First', @stmttype = 'UPDATE'"});
  EXPECT_THAT(guards[1], HasSubstr("ON Poliza_Servicio_Tipo_Servicio AFTER UPDATE"));
}

const std::regex kCreateTable(R"(CREATE TABLE (\w+) \(([\s\S]*)\n\)$)");

// "table.column" (lower case) to the type and constraints its CREATE TABLE declares.
std::map<std::string, std::string> ColumnTypes(const std::vector<std::string>& statements) {
  static const std::regex column(R"(\n  (?!PRIMARY KEY)(\w+) ([^\n]*))");
  std::map<std::string, std::string> types;
  for (const std::string& statement : statements) {
    std::smatch parts;
    if (!std::regex_search(statement, parts, kCreateTable)) continue;
    const std::string body = parts[2];
    for (std::sregex_iterator it(body.begin(), body.end(), column), end; it != end; ++it)
      types[Lower(parts[1].str() + "." + (*it)[1].str())] = (*it)[2];
  }
  return types;
}

// The bytes a value of a declared SQL Server type may take: VARCHAR(n) n, the numbers' and
// dates' theirs; 0 for (MAX) and any other.
int Bytes(const std::string& type) {
  static const std::regex sized(R"(^VARCHAR\(([0-9]+)\))");
  std::smatch found;
  if (std::regex_search(type, found, sized)) return std::stoi(found[1]);
  for (const auto& [start, bytes] : std::initializer_list<std::pair<const char*, int>>{
           {"BIGINT", 8}, {"INT", 4}, {"FLOAT", 8}, {"DATETIME2(0)", 6}, {"DATE", 3}})
    if (type.starts_with(start)) return bytes;
  return 0;
}

// SQL Server refuses to make an index, a primary key or a unique constraint keyed on a
// column of VARCHAR(MAX), NVARCHAR(MAX) or VARBINARY(MAX), and a table's key of more than 900
// bytes or another index of more than 1700: no key of the schema is either.
TEST_F(SqlServerSchemaText, EveryKeyIsOfBoundedColumnsWithinSqlServersSizes) {
  static const std::regex unbounded(R"(^(N?VARCHAR|VARBINARY)\(MAX\))");
  static const std::regex keyed(
      R"((?:CREATE INDEX \w+ ON (\w+)|(PRIMARY KEY)|UNIQUE) \(([^)]*)\))");
  const std::map<std::string, std::string> types = ColumnTypes(statements_);
  int keys = 0;
  for (const std::string& statement : statements_) {
    std::smatch created;
    const bool is_table = std::regex_search(statement, created, kCreateTable);
    for (std::sregex_iterator it(statement.begin(), statement.end(), keyed), end; it != end; ++it) {
      const std::string on = (*it)[1].matched ? (*it)[1].str() : is_table ? created[1].str() : "";
      int bytes = 0;
      std::stringstream columns((*it)[3]);
      for (std::string name; std::getline(columns >> std::ws, name, ',');) {
        const auto type = types.find(Lower(on + "." + name));
        ASSERT_NE(type, types.end()) << name << " in " << statement;
        EXPECT_FALSE(std::regex_search(type->second, unbounded)) << name << " keys " << statement;
        bytes += Bytes(type->second);
        ++keys;
      }
      EXPECT_LE(bytes, (*it)[2].matched ? 900 : 1700) << (*it)[0];
    }
  }
  EXPECT_GT(keys, 40);
}

// SQL Server's VARCHAR counts bytes and UTF-8 takes up to 4 a character; a value too long
// for its column is refused, which undoes the save. A code (up to 60 characters) fits every
// column and variable that holds one, a login's name (sysname, 128) every column the guards
// write it into, and a client's name is cut to the kept orders' column.
TEST_F(SqlServerSchemaText, EveryValueFitsWhereItIsWritten) {
  const std::map<std::string, std::string> types = ColumnTypes(statements_);
  constexpr int kCode = 60 * 4, kLogin = 128 * 4;
  int codes = 0;
  for (const auto& [name, type] : types)
    if (type.find("BIN2_UTF8") != std::string::npos) {
      EXPECT_GE(Bytes(type), kCode) << name << " " << type;
      ++codes;
    }
  EXPECT_GT(codes, 30);

  static const std::regex variable(R"(@(folio|module|permission|user) (\w+\([0-9]+\)))");
  static const std::regex login_written(
      R"((\w+) = (?:USER_NAME\(\)|CASE WHEN [^@]*? THEN @user ))");
  static const std::regex trigger_on(R"(^CREATE OR ALTER TRIGGER \w+ ON (\w+))");
  int logins = 0;
  for (const std::string& statement : statements_) {
    for (std::sregex_iterator it(statement.begin(), statement.end(), variable), end; it != end;
         ++it)
      EXPECT_GE(Bytes((*it)[2]), (*it)[1] == "user" ? kLogin : kCode) << (*it)[0];
    std::smatch on;
    if (!std::regex_search(statement, on, trigger_on)) continue;
    for (std::sregex_iterator it(statement.begin(), statement.end(), login_written), end; it != end;
         ++it) {
      const auto column = types.find(Lower(on[1].str() + "." + (*it)[1].str()));
      ASSERT_NE(column, types.end()) << (*it)[0];
      EXPECT_GE(Bytes(column->second), kLogin) << (*it)[0] << " into " << column->second;
      ++logins;
    }
  }
  EXPECT_EQ(logins, 4) << "Oper_Alta, Oper_Ult_Modif, Oper_Baja, record_log.user_code";

  // Every client_name written is CAST to the column's own type.
  const std::string kept_name = types.at("policy_order.client_name");
  const std::string cut = " AS " + kept_name.substr(0, kept_name.find(' ')) + ")";
  int names = 0;
  for (const std::string& statement : statements_) {
    for (const std::string writes :
         {"client_name = ", "(folio, client_name, peak_use) SELECT x.Ps_Folio, "}) {
      for (std::size_t at = statement.find(writes); at != std::string::npos;
           at = statement.find(writes, at + 1)) {
        const std::size_t value = at + writes.size();
        ASSERT_EQ(statement.compare(value, 5, "CAST("), 0) << statement.substr(at, 80);
        std::size_t close = value + 4;
        for (int depth = 0; close < statement.size(); ++close) {
          depth += statement[close] == '(' ? 1 : statement[close] == ')' ? -1 : 0;
          if (depth == 0) break;
        }
        EXPECT_EQ(statement.substr(close + 1 - cut.size(), cut.size()), cut);
        ++names;
      }
    }
  }
  EXPECT_GT(names, 3);
}

// A permission's module and key are compared exactly, as on PostgreSQL: a variable compared
// with a text in SQL Server's statements takes a binary collation (the database's ignores
// case) and its length in bytes ('=' ignores trailing spaces).
TEST_F(SqlServerSchemaText, VariablesAreComparedWithTextsExactly) {
  static const std::regex compared(R"(@(\w+)( COLLATE \w+)? = '([^']*)')");
  int comparisons = 0;
  for (const std::string& statement : statements_) {
    if (statement.starts_with("EXEC ")) continue;  // a procedure's arguments, no comparison
    for (std::sregex_iterator it(statement.begin(), statement.end(), compared), end; it != end;
         ++it) {
      EXPECT_TRUE((*it)[2].str().ends_with("_BIN2")) << (*it)[0];
      EXPECT_NE(statement.find("DATALENGTH(@" + (*it)[1].str() +
                               ") = " + std::to_string((*it)[3].length())),
                std::string::npos)
          << (*it)[0];
      ++comparisons;
    }
  }
  EXPECT_GE(comparisons, 2);
}

// An upgrade writes again each guard whose text a database made by an earlier version
// holds otherwise, sets the triggers' order and grants the session's functions, each where
// it is missing: every earlier state ends holding what init makes. Writing a trigger again
// (ALTER) drops its place first, as T-SQL has it, so an order is set after its trigger.
TEST_F(SqlServerSchemaText, UpgradeBringsEachEarlierStateToWhatInitMakes) {
  static const std::regex guard_name(R"(^CREATE OR ALTER (?:TRIGGER|FUNCTION) ([\w.]+))");
  static const std::regex ordered(R"(@triggername = '(\w+)')");
  const Lines guards = With("CREATE OR ALTER "), orders = With("EXEC sp_settriggerorder"),
              grants = With("GRANT EXECUTE ");
  ASSERT_GT(guards.size(), 12u);
  ASSERT_FALSE(orders.empty());
  ASSERT_EQ(grants.size(), 2u);
  using Held = std::set<std::string>;
  Held everything;
  for (const Lines* part : {&guards, &orders, &grants})
    everything.insert(part->begin(), part->end());
  const auto name = [](const std::string& statement, const std::regex& pattern) {
    std::smatch found;
    return std::regex_search(statement, found, pattern) ? found[1].str() : std::string();
  };
  const auto without = [&](const std::string& start) {
    Held held = everything;
    std::erase_if(held, [&](const std::string& s) { return s.starts_with(start); });
    return held;
  };
  const std::pair<std::string, Held> states[] = {
      {"older guards, no order, no grants", {}},
      {"no order, no grants", Held(guards.begin(), guards.end())},
      {"no grants", without("GRANT EXECUTE ")},
      {"an older policies' guard", without("CREATE OR ALTER TRIGGER Poliza_Servicio_operator ")},
      {"an older cancelled guard, its order set",
       without("CREATE OR ALTER TRIGGER Poliza_Servicio_cancelled ")},
      {"an older session function", without("CREATE OR ALTER FUNCTION dbo.polizas_session_holds")},
      {"up to date", everything},
  };
  EXPECT_EQ(SqlServerGuardsAgain([&](const std::string& s) { return everything.contains(s); }),
            Lines{});
  for (const auto& [state, before] : states) {
    Held held = before;
    const std::vector<std::string> again =
        SqlServerGuardsAgain([&](const std::string& s) { return held.contains(s); });
    for (const std::string& statement : again) {
      EXPECT_TRUE(everything.contains(statement)) << state << ": " << statement;
      // Only an order is set again where it was, after its trigger.
      EXPECT_TRUE(!before.contains(statement) || statement.starts_with("EXEC "))
          << state << ": " << statement;
      if (const std::string trigger = name(statement, guard_name); !trigger.empty())
        std::erase_if(held, [&](const std::string& s) { return name(s, ordered) == trigger; });
      held.insert(statement);
    }
    EXPECT_EQ(held, everything) << state;
  }
}

// SQL Server's triggers run once a statement: those that keep the finder's orders read the
// rows it changed from inserted and deleted, never one row's NEW or OLD, and an update
// computes again only when it sets a column that the kept values come from.
TEST_F(SqlServerSchemaText, KeepsThePolicyOrderFromEachStatementsRows) {
  const Lines kept = With("CREATE OR ALTER TRIGGER policy_order_");
  ASSERT_EQ(kept.size(), 12u);
  for (const std::string& trigger : kept) {
    EXPECT_THAT(trigger, ::testing::Not(::testing::ContainsRegex("(NEW|OLD)\\.")));
    EXPECT_THAT(trigger, ::testing::ContainsRegex("FROM (inserted|deleted)"));
  }
  EXPECT_THAT(kept, ::testing::Contains(HasSubstr(
                        "ON Cliente AFTER UPDATE AS BEGIN SET NOCOUNT ON; IF NOT "
                        "(UPDATE(Cl_Cve_Cliente) OR UPDATE(Cl_Razon_Social_1)) RETURN; UPDATE")));
}

// The operators' side of SQL Server's schema, read as text: each group role is made once
// per database, each right granted one table at a time (T-SQL takes one object a GRANT),
// and the guards refuse in Spanish, naming the operator, the permission and the folio.
TEST_F(SqlServerSchemaText, GrantsTheGroupRolesAndGuardsThePermissions) {
  EXPECT_EQ(With("IF DATABASE_PRINCIPAL_ID").size(), 2u);
  const Lines grants = With("GRANT ");
  for (const std::string& grant : grants)
    EXPECT_THAT(grant,
                ::testing::MatchesRegex("GRANT [A-Z, ]+( \\([A-Za-z_, ]+\\))? ON [A-Za-z_.]+ TO "
                                        "polizas_(captura|supervisor)"));
  // The functions an operator's session calls itself, to know who it is and what it may:
  // a login may call a function only where it is granted (a trigger calls it as its owner).
  for (const std::string& called :
       {Traits(SqlDialect::kSqlServer).session_login(),
        std::string(Traits(SqlDialect::kSqlServer).login_permission_query)})
    for (const char* function : {"polizas_session_administers", "polizas_session_holds"})
      if (called.find(function) != std::string::npos) {
        EXPECT_THAT(grants, ::testing::Contains("GRANT EXECUTE ON dbo." + std::string(function) +
                                                " TO polizas_captura"));
      }
  // An operator's session asks its own token, which needs no right to see a role's members.
  Lines asked = statements_;
  asked.push_back(Traits(SqlDialect::kSqlServer).session_login());
  for (const std::string& statement : asked)
    EXPECT_EQ(statement.find("IS_ROLEMEMBER("), std::string::npos) << statement;
  EXPECT_THAT(grants, ::testing::Contains("GRANT UPDATE (Oper_Ult_Modif, Fecha_Ult_Modif) ON "
                                          "Poliza_Servicio TO polizas_supervisor"));
  EXPECT_THAT(grants, ::testing::Not(::testing::Contains(HasSubstr("DELETE"))));
  EXPECT_THAT(grants, ::testing::Not(::testing::Contains(HasSubstr(" ON operator"))));

  const Lines policy = With("CREATE OR ALTER TRIGGER Poliza_Servicio_operator");
  const Lines counters = With("CREATE OR ALTER TRIGGER Poliza_Servicio_Tipo_Servicio_counters");
  ASSERT_EQ(policy.size(), 1u);
  ASSERT_EQ(counters.size(), 1u);
  EXPECT_THAT(policy[0], HasSubstr("dbo.polizas_session_holds('NV407', 'CHFECHA') = 0"));
  EXPECT_THAT(policy[0], HasSubstr("CONCAT(N'El operador ', @user, N' no tiene el permiso CHFECHA: "
                                   "la póliza ', @folio, N' debe llevar la fecha del servidor (', "
                                   "CONVERT(CHAR(10), @now, 23), N')')"));
  EXPECT_THAT(counters[0], HasSubstr("dbo.polizas_session_holds('NV407', 'INISERV') = 1 RETURN"));
  // An edit's new policy keeps the cancelled one's date within the edit's transaction alone,
  // from a table no operator may touch.
  EXPECT_THAT(policy[0], HasSubstr("DELETE TOP (1) FROM polizas_replaced_date WHERE xact = "
                                   "CURRENT_TRANSACTION_ID() AND Ps_Fecha = "));
  EXPECT_THAT(policy[0], HasSubstr("INSERT INTO polizas_replaced_date (xact, Ps_Fecha) SELECT "
                                   "CURRENT_TRANSACTION_ID(), d.Ps_Fecha"));
  EXPECT_THAT(grants, ::testing::Not(::testing::Contains(HasSubstr("polizas_replaced_date"))));
  // The server's time is cut to the second, never rounded into the next (nor the next day):
  // no SYSDATETIME() goes into a column or variable of whole seconds as it is.
  const Lines noted = With("CREATE OR ALTER TRIGGER record_log_operator");
  ASSERT_EQ(noted.size(), 1u);
  for (const std::string& stamp : {policy[0], noted[0]}) {
    EXPECT_THAT(stamp, HasSubstr("DECLARE @clock DATETIME2(7) = SYSDATETIME(); DECLARE @now "
                                 "DATETIME2(0) = DATEADD(NANOSECOND, -DATEPART(NANOSECOND, "
                                 "@clock), @clock);"));
    EXPECT_EQ(stamp.find("SYSDATETIME()"), stamp.rfind("SYSDATETIME()")) << stamp;
  }
  EXPECT_THAT(counters[0],
              HasSubstr("CONCAT(N'El operador ', @user, N' no tiene el permiso "
                        "INISERV: no puede cambiar los servicios usados de la póliza ', "
                        "@folio, N'')"));
}

// What differs per dialect: the date texts, the folio series and upsert statements, and how a
// product name or a given name picks the dialect. (The other dialects' statements run in the
// backend tests.)
TEST(Dialects, EachWritesItsOwnDatesAndFolioSeriesStatement) {
  // A midnight keeps its time, as the audit columns always carry one.
  const Date at = Date::FromYmd(2024, 2, 9, 7, 5, 3);
  EXPECT_EQ(testing::Joined(
                {DateText(SqlDialect::kSqlite, at), DateTimeText(SqlDialect::kSqlite, at),
                 DateTimeText(SqlDialect::kSqlite, at.DateOnly()),
                 DateText(SqlDialect::kPostgreSql, at), DateTimeText(SqlDialect::kPostgreSql, at),
                 DateText(SqlDialect::kSqlServer, at), DateTimeText(SqlDialect::kSqlServer, at)},
                " "),
            "2024-02-09 2024-02-09 07:05:03 2024-02-09 00:00:00 2024-02-09 2024-02-09 07:05:03 "
            "20240209 2024-02-09T07:05:03");

  const std::string merge =
      Traits(SqlDialect::kSqlServer).advance_folio_series("Poliza_Servicio", "Ps_Folio");
  EXPECT_TRUE(Balanced(merge));
  for (const char* part :
       {"MERGE folio_series WITH (HOLDLOCK) AS s USING (SELECT ? AS branch, ? AS table_name) "
        "AS k",
        "WHEN MATCHED AND s.last_number < ? THEN UPDATE SET last_number = s.last_number + 1",
        "WHEN NOT MATCHED THEN INSERT (branch, table_name, last_number) VALUES (k.branch, "
        "k.table_name, 1) OUTPUT inserted.last_number AS v;"})
    EXPECT_THAT(merge, HasSubstr(part));
  const std::array<std::string_view, 2> keys = {"table_name", "record_key"};
  const std::array<std::string_view, 1> columns = {"value"};
  const std::string upsert = Traits(SqlDialect::kSqlServer).upsert("t", keys, columns);
  EXPECT_TRUE(Balanced(upsert));
  EXPECT_EQ(upsert,
            "MERGE t WITH (HOLDLOCK) AS t USING (SELECT ? AS table_name, ? AS record_key, ? AS "
            "value) AS s ON t.table_name = s.table_name AND t.record_key = s.record_key WHEN "
            "MATCHED THEN UPDATE SET value = s.value WHEN NOT MATCHED THEN INSERT (table_name, "
            "record_key, value) VALUES (s.table_name, s.record_key, s.value);");

  const std::pair<std::string, std::optional<SqlDialect>> products[] = {
      {"PostgreSQL", SqlDialect::kPostgreSql},
      {"Microsoft SQL Server", SqlDialect::kSqlServer},
      {"Oracle", std::nullopt}};
  for (const auto& [product, dialect] : products) EXPECT_EQ(DialectOfProduct(product), dialect);
  EXPECT_EQ(DialectNamed("SQLServer"), SqlDialect::kSqlServer);
  EXPECT_EQ(DialectNamed("mysql"), std::nullopt);
}

// Dialect= is taken out of the string whatever its letter case and place; the rest reaches
// the driver as written, braces and all.
TEST(OdbcConnectionString, TheDialectIsTakenOutAndTheRestLeftAsWritten) {
  const std::pair<std::string, std::string> cases[] = {
      {"DSN=polizas", "DSN=polizas|-"},
      {"Driver={ODBC Driver 18 for SQL Server};Server=db1;dialect=SQLSERVER;Encrypt=yes;",
       "Driver={ODBC Driver 18 for SQL Server};Server=db1;Encrypt=yes|sqlserver"},
      {" Dialect = postgresql ;Pwd={a;Dialect=x}};b}", "Pwd={a;Dialect=x}};b}|postgresql"},
  };
  for (const auto& [given, expected] : cases) {
    const OdbcConnectionString parsed = ParseOdbcConnectionString(given);
    EXPECT_EQ(parsed.for_driver + "|" +
                  (parsed.dialect ? std::string(Traits(*parsed.dialect).name) : "-"),
              expected)
        << given;
  }
  EXPECT_THROW(ParseOdbcConnectionString("DSN=x;Dialect=sqlite"), Error);
}

// Where a connection string is shown, its password's value is hidden whole, however it is
// written; a "pwd=" inside another value is no password.
TEST(OdbcConnectionString, APasswordIsHiddenWhole) {
  const std::pair<std::string, std::string> cases[] = {
      {"DSN=polizas;UID=op,2;PWD=s3cret", "DSN=polizas;UID=op,2;PWD=****"},
      {"Driver={x};Pwd={se;cr}}et};Uid=a", "Driver={x};Pwd=****;Uid=a"},
      {"Server=db; Password = {a=b;c} ;", "Server=db; Password =****;"},
      {"Driver={pwd=x;y};Server=db", "Driver={pwd=x;y};Server=db"},
      // psqlODBC hands pqopt's options to libpq, which reads a password among them.
      {"Driver={PostgreSQL Unicode};Username=laura;pqopt={password=secreto}",
       "Driver={PostgreSQL Unicode};Username=laura;pqopt=****"},
      {"PQOPT = {sslmode=require  password = 'se cr\\'eto'};DSN=x", "PQOPT =****;DSN=x"},
      {"pqopt={application_name='password=x' sslmode=require}",
       "pqopt={application_name='password=x' sslmode=require}"},
      {"pqopt=postgresql://laura:secreto@db1/polizas", "pqopt=****"},
      {"pqopt={host=db1 password}", "pqopt=****"},  // libpq refuses it, but it may hold one
      {"pqopt={passfile=/home/laura/.pgpass}", "pqopt={passfile=/home/laura/.pgpass}"},
  };
  for (const auto& [given, shown] : cases) {
    EXPECT_EQ(WithPasswordHidden(given), shown) << given;
    EXPECT_EQ(HoldsPassword(given), shown.find("****") != std::string::npos) << given;
  }
  // An attribute's value is read as the driver reads it, braces taken off.
  EXPECT_EQ(AttributeValue("Pwd={a;Database=b};database = {pol}}izas} ;DSN=x", "DATABASE"),
            "pol}izas");
  EXPECT_EQ(AttributeValue("Pwd={a;Database=b}", "Database"), "");
}

// Text crosses to the driver as UTF-16 (the round trip of every kind of character runs in
// the server tests); bytes that start no character become U+FFFD rather than stop the text.
TEST(DatabaseText, ReplacesBrokenBytes) {
  EXPECT_EQ(Widen("a\xC3(b\xF0\x9F"), u"a\uFFFD(b\uFFFD\uFFFD");
  EXPECT_EQ(Narrow(u"x\xD800y"), "x\xEF\xBF\xBDy");
}

}  // namespace
}  // namespace nv407::host
