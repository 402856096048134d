#include "store/sqlite_store.h"

#include <chrono>
#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include <sqlite3.h>

#include "util/util.h"

namespace quorix::store {

namespace {

using nlohmann::json;

// Each entry is one schema version; never edit a shipped entry, append a new one.
const char* const kMigrations[] = {
    R"sql(
CREATE TABLE users(
  id TEXT PRIMARY KEY,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  name TEXT NOT NULL,
  institution TEXT NOT NULL DEFAULT '',
  password_hash TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE TABLE sessions(
  token_hash TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL);
CREATE TABLE api_keys(
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  key_prefix TEXT NOT NULL,
  secret_hash TEXT NOT NULL UNIQUE,
  status TEXT NOT NULL,
  created_at TEXT NOT NULL,
  last_used_at TEXT);
CREATE INDEX api_keys_user ON api_keys(user_id, created_at);
CREATE TABLE api_logs(
  id INTEGER PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  key_id TEXT,
  key_name TEXT NOT NULL,
  key_prefix TEXT NOT NULL,
  method TEXT NOT NULL,
  path TEXT NOT NULL,
  status_code INTEGER NOT NULL,
  ip TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX api_logs_user ON api_logs(user_id, id);
CREATE TABLE cli_codes(
  code TEXT PRIMARY KEY,
  poll_hash TEXT NOT NULL,
  expires_at TEXT NOT NULL,
  approved_by TEXT REFERENCES users(id) ON DELETE CASCADE,
  consumed INTEGER NOT NULL DEFAULT 0);
CREATE TABLE papers(
  id TEXT PRIMARY KEY,
  owner_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  title TEXT NOT NULL,
  status TEXT NOT NULL DEFAULT 'draft',
  authors TEXT NOT NULL DEFAULT '[]',
  abstract TEXT NOT NULL DEFAULT '',
  keywords TEXT NOT NULL DEFAULT '[]',
  paper_type TEXT NOT NULL DEFAULT 'long_paper',
  research_field TEXT NOT NULL DEFAULT '',
  target_venue TEXT NOT NULL DEFAULT '',
  citation_format TEXT NOT NULL DEFAULT 'ACS',
  language TEXT NOT NULL DEFAULT 'en',
  todos TEXT NOT NULL DEFAULT '[]',
  session_memory TEXT NOT NULL DEFAULT '',
  shared INTEGER NOT NULL DEFAULT 0,
  word_count INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL);
CREATE INDEX papers_owner ON papers(owner_id, updated_at);
CREATE TABLE sections(
  id TEXT PRIMARY KEY,
  paper_id TEXT NOT NULL REFERENCES papers(id) ON DELETE CASCADE,
  num TEXT NOT NULL DEFAULT '',
  title TEXT NOT NULL DEFAULT '',
  content TEXT NOT NULL DEFAULT '',
  parent_id TEXT REFERENCES sections(id) ON DELETE CASCADE,
  level INTEGER NOT NULL DEFAULT 1,
  position INTEGER NOT NULL);
CREATE INDEX sections_paper ON sections(paper_id, position);
CREATE INDEX sections_parent ON sections(parent_id);
CREATE TABLE blocks(
  id TEXT PRIMARY KEY,
  paper_id TEXT NOT NULL REFERENCES papers(id) ON DELETE CASCADE,
  section_id TEXT NOT NULL REFERENCES sections(id) ON DELETE CASCADE,
  block_type TEXT NOT NULL,
  caption TEXT NOT NULL DEFAULT '',
  data TEXT NOT NULL DEFAULT '{}',
  sort_order REAL NOT NULL DEFAULT 0,
  updated_at TEXT NOT NULL);
CREATE INDEX blocks_paper ON blocks(paper_id);
CREATE INDEX blocks_section ON blocks(section_id);
CREATE TABLE refs(
  id TEXT PRIMARY KEY,
  paper_id TEXT NOT NULL REFERENCES papers(id) ON DELETE CASCADE,
  num INTEGER NOT NULL DEFAULT 0,
  authors TEXT NOT NULL DEFAULT '',
  year INTEGER,
  title TEXT NOT NULL DEFAULT '',
  journal TEXT NOT NULL DEFAULT '',
  doi TEXT,
  verified INTEGER NOT NULL DEFAULT 0,
  content_source TEXT,
  tldr TEXT,
  abstract TEXT,
  key_claims_json TEXT,
  limitations TEXT);
CREATE INDEX refs_paper ON refs(paper_id, num);
CREATE TABLE files(
  id TEXT PRIMARY KEY,
  paper_id TEXT NOT NULL REFERENCES papers(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  type TEXT NOT NULL,
  size INTEGER NOT NULL,
  blob TEXT NOT NULL,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE(paper_id, name));
CREATE TABLE turns(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  paper_id TEXT NOT NULL REFERENCES papers(id) ON DELETE CASCADE,
  role TEXT NOT NULL,
  content TEXT NOT NULL,
  at TEXT NOT NULL,
  run_id TEXT);
CREATE INDEX turns_paper ON turns(paper_id, seq);
CREATE TABLE profiles(
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  data TEXT NOT NULL,
  updated_at TEXT NOT NULL);
)sql",
};

// The schema version of this build is the number of migration entries, so appending one raises it
// by one.
constexpr int kVersion = static_cast<int>(sizeof kMigrations / sizeof kMigrations[0]);

/// Null-able text for binding.
struct Null {};

// A view of a cached prepared statement; the store owns the sqlite3_stmt and finalizes it.
// Resetting and clearing bindings in the destructor means the next query with the same SQL starts
// from a fresh statement with no leftover values.
class Stmt {
 public:
  Stmt(sqlite3* db, sqlite3_stmt* s, const std::string& sql) : m_db(db), m_s(s), m_sql(sql) {}
  Stmt(const Stmt&) = delete;
  ~Stmt() {
    sqlite3_reset(m_s);
    sqlite3_clear_bindings(m_s);
  }

  // SQLITE_TRANSIENT makes SQLite copy the bytes, so temporaries such as dump(...) results may be
  // destroyed right after binding.
  void bind(int i, const std::string& v) { check(sqlite3_bind_text(m_s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT)); }
  void bind(int i, const char* v) { check(sqlite3_bind_text(m_s, i, v, -1, SQLITE_TRANSIENT)); }
  void bind(int i, std::int64_t v) { check(sqlite3_bind_int64(m_s, i, v)); }
  // A separate int overload keeps int arguments from being ambiguous between int64_t, bool and
  // double; it stores them as 64-bit integers.
  void bind(int i, int v) { check(sqlite3_bind_int64(m_s, i, v)); }
  void bind(int i, bool v) { check(sqlite3_bind_int64(m_s, i, v ? 1 : 0)); }
  void bind(int i, double v) { check(sqlite3_bind_double(m_s, i, v)); }
  void bind(int i, Null) { check(sqlite3_bind_null(m_s, i)); }
  // An optional binds its value or SQL NULL; a Reference with no year stores NULL in refs.year.
  template <typename T>
  void bind(int i, const std::optional<T>& v) {
    if (v) bind(i, *v);
    else bind(i, Null{});
  }

  /// True for a row, false when done.
  bool step() {
    // Any code other than ROW or DONE, such as busy after the timeout or a constraint failure,
    // throws with the SQL attached.
    int rc = sqlite3_step(m_s);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " in: " + m_sql);
  }
  void run() {
    while (step()) {
    }
  }

  // The length is read after sqlite3_column_text so it matches the text form; NULL reads as an
  // empty string.
  std::string text(int c) const {
    auto p = reinterpret_cast<const char*>(sqlite3_column_text(m_s, c));
    return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_s, c))) : std::string();
  }
  std::optional<std::string> opt_text(int c) const {
    if (sqlite3_column_type(m_s, c) == SQLITE_NULL) return std::nullopt;
    return text(c);
  }
  std::int64_t integer(int c) const { return sqlite3_column_int64(m_s, c); }
  // NULL gives nullopt; other values are narrowed to int.
  std::optional<int> opt_int(int c) const {
    if (sqlite3_column_type(m_s, c) == SQLITE_NULL) return std::nullopt;
    return static_cast<int>(sqlite3_column_int64(m_s, c));
  }
  double real(int c) const { return sqlite3_column_double(m_s, c); }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " binding: " + m_sql);
  }
  sqlite3* m_db;
  sqlite3_stmt* m_s;
  // Refers to the key stored in the statement cache; unordered_map keys stay in place for as long
  // as their entry exists.
  const std::string& m_sql;
};

// An unparsable JSON column reads as the fallback instead of failing the whole row.
json parse_json_or(const std::string& text, json fallback) {
  auto v = json::parse(text, nullptr, false);
  return v.is_discarded() ? fallback : v;
}

// Compact output. Invalid UTF-8 in strings is replaced rather than thrown on, so a stray byte
// cannot abort a write.
std::string dump(const json& v) { return v.dump(-1, ' ', false, json::error_handler_t::replace); }

class SqliteStore final : public Store {
 public:
  explicit SqliteStore(const std::string& path) {
    // FULLMUTEX also serialises the connection inside SQLite. sqlite3_open_v2 can return a handle
    // even when it fails, and that handle must still be closed.
    if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr) != SQLITE_OK) {
      std::string msg = m_db ? sqlite3_errmsg(m_db) : "out of memory";
      sqlite3_close(m_db);
      throw std::runtime_error("cannot open database " + path + ": " + msg);
    }
    // A writer waits up to 5 s for a lock before step throws a busy error.
    sqlite3_busy_timeout(m_db, 5000);
    exec("PRAGMA journal_mode=WAL");
    exec("PRAGMA synchronous=NORMAL");
    exec("PRAGMA foreign_keys=ON");
    migrate();
  }

  ~SqliteStore() override {
    // Cached statements must be finalized, or sqlite3_close refuses to close.
    for (auto& [sql, s] : m_cache) sqlite3_finalize(s);
    sqlite3_close(m_db);
  }

  // Only the outermost call begins and ends the SQLite transaction; nested calls, such as
  // touch_paper inside insert_section, just run their work. An exception at any depth is rethrown,
  // and the outermost level rolls back. BEGIN IMMEDIATE takes the write lock at the start, so the
  // work cannot fail later while upgrading from a read lock.
  void transaction(const std::function<void()>& work) override {
    std::lock_guard lk(m_mu);
    if (m_depth++ == 0) exec("BEGIN IMMEDIATE");
    try {
      work();
    } catch (...) {
      if (--m_depth == 0) exec("ROLLBACK");
      throw;
    }
    if (--m_depth == 0) exec("COMMIT");
  }

  // Accounts ---------------------------------------------------------------------------------
  bool create_user(User& u) override {
    std::lock_guard lk(m_mu);
    auto key = util::lower(util::trim(u.email));
    {
      // The block ends the SELECT's Stmt, resetting it before the INSERT runs.
      auto q = query("SELECT 1 FROM users WHERE email_key=?", key);
      if (q->step()) return false;
    }
    // A caller-supplied id is kept; created_at is always set here.
    if (u.id.empty()) u.id = util::new_id();
    u.created_at = util::utc_now();
    query("INSERT INTO users(id,email,email_key,name,institution,password_hash,created_at) VALUES(?,?,?,?,?,?,?)",
          u.id, u.email, key, u.name, u.institution, u.password_hash, u.created_at)->run();
    return true;
  }

  // Column order must match the SELECT lists of user_by_email and user_by_id.
  static User read_user(Stmt& q) {
    return User{q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5)};
  }

  std::optional<User> user_by_email(const std::string& email) override {
    std::lock_guard lk(m_mu);
    auto q = query("SELECT id,email,name,institution,password_hash,created_at FROM users WHERE email_key=?",
                   util::lower(util::trim(email)));
    if (!q->step()) return std::nullopt;
    return read_user(*q);
  }

  std::optional<User> user_by_id(const std::string& id) override {
    std::lock_guard lk(m_mu);
    auto q = query("SELECT id,email,name,institution,password_hash,created_at FROM users WHERE id=?", id);
    if (!q->step()) return std::nullopt;
    return read_user(*q);
  }

  void update_user(const std::string& id, const std::optional<std::string>& name,
                   const std::optional<std::string>& institution) override {
    std::lock_guard lk(m_mu);
    if (name) query("UPDATE users SET name=? WHERE id=?", *name, id)->run();
    if (institution) query("UPDATE users SET institution=? WHERE id=?", *institution, id)->run();
  }

  void add_session(const std::string& token_hash, const std::string& user_id) override {
    std::lock_guard lk(m_mu);
    query("INSERT INTO sessions(token_hash,user_id,created_at) VALUES(?,?,?)", token_hash, user_id, util::utc_now())->run();
  }

  std::optional<std::string> user_for_session(const std::string& token_hash) override {
    std::lock_guard lk(m_mu);
    auto q = query("SELECT user_id FROM sessions WHERE token_hash=?", token_hash);
    if (!q->step()) return std::nullopt;
    return q->text(0);
  }

  void create_api_key(ApiKey& k, const std::string& secret_hash) override {
    std::lock_guard lk(m_mu);
    if (k.id.empty()) k.id = util::new_id();
    // New keys always start active with a fresh timestamp, whatever the caller set.
    k.status = "active";
    k.created_at = util::utc_now();
    query("INSERT INTO api_keys(id,user_id,name,key_prefix,secret_hash,status,created_at) VALUES(?,?,?,?,?,?,?)",
          k.id, k.user_id, k.name, k.key_prefix, secret_hash, k.status, k.created_at)->run();
  }

  std::vector<ApiKey> api_keys(const std::string& user_id) override {
    std::lock_guard lk(m_mu);
    std::vector<ApiKey> out;
    // rowid breaks ties between keys with the same created_at, newest first.
    auto q = query("SELECT id,user_id,name,key_prefix,status,created_at,last_used_at FROM api_keys WHERE user_id=? "
                   "ORDER BY created_at DESC, rowid DESC", user_id);
    while (q->step()) out.push_back(ApiKey{q->text(0), q->text(1), q->text(2), q->text(3), q->text(4), q->text(5), q->opt_text(6)});
    return out;
  }

  bool revoke_api_key(const std::string& user_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    query("UPDATE api_keys SET status='revoked' WHERE id=? AND user_id=?", id, user_id)->run();
    // sqlite3_changes counts the rows matched by the last UPDATE. So false means no key with that
    // id belongs to this user, while an already revoked key still returns true.
    return sqlite3_changes(m_db) > 0;
  }

  bool delete_api_key(const std::string& user_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    query("DELETE FROM api_keys WHERE id=? AND user_id=?", id, user_id)->run();
    return sqlite3_changes(m_db) > 0;
  }

  // Revoked keys never match. A match also stamps last_used_at, and the returned key carries that
  // value.
  std::optional<ApiKey> use_api_key(const std::string& secret_hash) override {
    std::lock_guard lk(m_mu);
    std::optional<ApiKey> key;
    {
      auto q = query("SELECT id,user_id,name,key_prefix,status,created_at,last_used_at FROM api_keys "
                     "WHERE secret_hash=? AND status='active'", secret_hash);
      if (!q->step()) return std::nullopt;
      key = ApiKey{q->text(0), q->text(1), q->text(2), q->text(3), q->text(4), q->text(5), q->opt_text(6)};
    }
    key->last_used_at = util::utc_now();
    query("UPDATE api_keys SET last_used_at=? WHERE id=?", *key->last_used_at, key->id)->run();
    return key;
  }

  void log_api_request(const std::string& key_id, const std::string& method, const std::string& path, int status,
                       const std::string& ip) override {
    std::lock_guard lk(m_mu);
    // INSERT ... SELECT copies the owner, name and prefix from the key row, so a key_id naming no
    // key logs nothing. api_logs has no foreign key on key_id, so entries stay readable after the
    // key is deleted.
    query("INSERT INTO api_logs(user_id,key_id,key_name,key_prefix,method,path,status_code,ip,created_at) "
          "SELECT user_id,id,name,key_prefix,?,?,?,?,? FROM api_keys WHERE id=?",
          method, path, status, ip, util::utc_now(), key_id)->run();
  }

  std::vector<ApiLogEntry> api_logs(const std::string& user_id, int limit) override {
    std::lock_guard lk(m_mu);
    std::vector<ApiLogEntry> out;
    // Newest first by insertion id; the limit is bound like any other parameter.
    auto q = query("SELECT created_at,key_name,key_prefix,method,path,status_code,ip FROM api_logs WHERE user_id=? "
                   "ORDER BY id DESC LIMIT ?", user_id, limit);
    while (q->step())
      out.push_back(ApiLogEntry{q->text(0), q->text(1), q->text(2), q->text(3), q->text(4),
                                static_cast<int>(q->integer(5)), q->text(6)});
    return out;
  }

  void create_cli_code(const CliCode& c) override {
    std::lock_guard lk(m_mu);
    // Each new code first purges codes that expired more than a day ago. The comparison is on
    // text, which orders like time in the fixed "YYYY-MM-DD HH:MM:SS" UTC format.
    query("DELETE FROM cli_codes WHERE expires_at < ?", util::utc_now(-24 * 3600))->run();
    query("INSERT INTO cli_codes(code,poll_hash,expires_at) VALUES(?,?,?)", c.code, c.poll_hash, c.expires_at)->run();
  }

  std::optional<CliCode> cli_code(const std::string& code) override {
    std::lock_guard lk(m_mu);
    auto q = query("SELECT code,poll_hash,expires_at,approved_by,consumed FROM cli_codes WHERE code=?", code);
    if (!q->step()) return std::nullopt;
    // Field order follows CliCode: code, poll_hash, expires_at, approved_by, consumed.
    return CliCode{q->text(0), q->text(1), q->text(2), q->opt_text(3), q->integer(4) != 0};
  }

  bool approve_cli_code(const std::string& code, const std::string& user_id) override {
    std::lock_guard lk(m_mu);
    // Approval succeeds once, and only for an unapproved, unconsumed code whose expiry is not yet
    // past; a second approval returns false.
    query("UPDATE cli_codes SET approved_by=? WHERE code=? AND approved_by IS NULL AND consumed=0 AND expires_at>=?",
          user_id, code, util::utc_now())->run();
    return sqlite3_changes(m_db) > 0;
  }

  bool consume_cli_code(const std::string& code) override {
    std::lock_guard lk(m_mu);
    // Needs prior approval and succeeds only once: of two callers, only the first sees true.
    query("UPDATE cli_codes SET consumed=1 WHERE code=? AND approved_by IS NOT NULL AND consumed=0", code)->run();
    return sqlite3_changes(m_db) > 0;
  }

  // Papers -----------------------------------------------------------------------------------
  static constexpr const char* kPaperCols =
      "id,owner_id,title,status,authors,abstract,keywords,paper_type,research_field,target_venue,"
      "citation_format,language,todos,session_memory,shared,word_count,created_at,updated_at";

  // Indexes follow kPaperCols. JSON columns that fail to parse come back as empty arrays.
  static Paper read_paper(Stmt& q) {
    Paper p;
    p.id = q.text(0);
    p.owner_id = q.text(1);
    p.title = q.text(2);
    p.status = q.text(3);
    p.authors = parse_json_or(q.text(4), json::array());
    p.abstract_text = q.text(5);
    p.keywords = parse_json_or(q.text(6), json::array());
    p.paper_type = q.text(7);
    p.research_field = q.text(8);
    p.target_venue = q.text(9);
    p.citation_format = q.text(10);
    p.language = q.text(11);
    p.todos = parse_json_or(q.text(12), json::array());
    p.session_memory = q.text(13);
    p.shared = q.integer(14) != 0;
    p.word_count = q.integer(15);
    p.created_at = q.text(16);
    p.updated_at = q.text(17);
    return p;
  }

  std::vector<Paper> papers(const std::string& owner_id) override {
    std::lock_guard lk(m_mu);
    std::vector<Paper> out;
    // Newest-updated first, with rowid breaking ties within the same timestamp.
    auto q = query(std::string("SELECT ") + kPaperCols + " FROM papers WHERE owner_id=? ORDER BY updated_at DESC, rowid DESC", owner_id);
    while (q->step()) out.push_back(read_paper(*q));
    return out;
  }

  std::optional<Paper> paper(const std::string& owner_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    // The owner is part of the lookup, so another user's paper reads as absent.
    auto q = query(std::string("SELECT ") + kPaperCols + " FROM papers WHERE id=? AND owner_id=?", id, owner_id);
    if (!q->step()) return std::nullopt;
    return read_paper(*q);
  }

  std::optional<Paper> shared_paper(const std::string& id) override {
    std::lock_guard lk(m_mu);
    // No owner check here; only papers with shared set are returned.
    auto q = query(std::string("SELECT ") + kPaperCols + " FROM papers WHERE id=? AND shared=1", id);
    if (!q->step()) return std::nullopt;
    return read_paper(*q);
  }

  void create_paper(Paper& p) override {
    std::lock_guard lk(m_mu);
    if (p.id.empty()) p.id = util::new_id();
    // Both stamps start equal; the three JSON members are stored as dumped text.
    p.created_at = p.updated_at = util::utc_now();
    query("INSERT INTO papers(id,owner_id,title,status,authors,abstract,keywords,paper_type,research_field,target_venue,"
          "citation_format,language,todos,session_memory,shared,word_count,created_at,updated_at) "
          "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)",
          p.id, p.owner_id, p.title, p.status, dump(p.authors), p.abstract_text, dump(p.keywords), p.paper_type,
          p.research_field, p.target_venue, p.citation_format, p.language, dump(p.todos), p.session_memory,
          p.shared, p.word_count, p.created_at, p.updated_at)->run();
  }

  // Each set field runs its own UPDATE inside one transaction, so a patch applies fully or not at
  // all. updated_at is bumped even for an empty patch. Column names come from the fixed strings
  // below, not from input, and each distinct UPDATE text gets its own cached statement.
  void update_paper(const std::string& id, const PaperPatch& patch) override {
    std::lock_guard lk(m_mu);
    auto set_text = [&](const char* col, const std::optional<std::string>& v) {
      if (v) query(std::string("UPDATE papers SET ") + col + "=? WHERE id=?", *v, id)->run();
    };
    auto set_json = [&](const char* col, const std::optional<json>& v) {
      if (v) query(std::string("UPDATE papers SET ") + col + "=? WHERE id=?", dump(*v), id)->run();
    };
    transaction([&] {
      set_text("title", patch.title);
      set_text("status", patch.status);
      set_text("abstract", patch.abstract_text);
      set_text("paper_type", patch.paper_type);
      set_text("research_field", patch.research_field);
      set_text("target_venue", patch.target_venue);
      set_text("citation_format", patch.citation_format);
      set_text("language", patch.language);
      set_json("authors", patch.authors);
      set_json("keywords", patch.keywords);
      set_json("todos", patch.todos);
      if (patch.shared) query("UPDATE papers SET shared=? WHERE id=?", *patch.shared, id)->run();
      query("UPDATE papers SET updated_at=? WHERE id=?", util::utc_now(), id)->run();
    });
  }

  // Blob ids are read before the delete because ON DELETE CASCADE removes the file rows with the
  // paper. They are returned because the blob files live outside the database.
  std::vector<std::string> delete_paper(const std::string& id) override {
    std::lock_guard lk(m_mu);
    std::vector<std::string> blobs;
    transaction([&] {
      {
        auto q = query("SELECT blob FROM files WHERE paper_id=?", id);
        while (q->step()) blobs.push_back(q->text(0));
      }
      // The cascade also removes the paper's sections, blocks, refs, files and turns.
      query("DELETE FROM papers WHERE id=?", id)->run();
    });
    return blobs;
  }

  // Recounts words over the content of all sections and bumps updated_at; sections of 120 and 30
  // words give 150. The section writers call this inside their transactions.
  void touch_paper(const std::string& id) override {
    std::lock_guard lk(m_mu);
    std::int64_t words = 0;
    {
      auto q = query("SELECT content FROM sections WHERE paper_id=?", id);
      while (q->step()) words += util::count_words(q->text(0));
    }
    query("UPDATE papers SET word_count=?, updated_at=? WHERE id=?", words, util::utc_now(), id)->run();
  }

  // Sections ---------------------------------------------------------------------------------
  static Section read_section(Stmt& q) {
    Section s;
    s.id = q.text(0);
    s.paper_id = q.text(1);
    s.num = q.text(2);
    s.title = q.text(3);
    s.content = q.text(4);
    s.parent_id = q.opt_text(5);
    s.level = static_cast<int>(q.integer(6));
    s.position = static_cast<int>(q.integer(7));
    return s;
  }

  std::vector<Section> sections(const std::string& paper_id) override {
    std::lock_guard lk(m_mu);
    std::vector<Section> out;
    auto q = query("SELECT id,paper_id,num,title,content,parent_id,level,position FROM sections WHERE paper_id=? "
                   "ORDER BY position, rowid", paper_id);
    while (q->step()) out.push_back(read_section(*q));
    return out;
  }

  std::optional<Section> section(const std::string& paper_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    auto q = query("SELECT id,paper_id,num,title,content,parent_id,level,position FROM sections WHERE paper_id=? AND id=?",
                   paper_id, id);
    if (!q->step()) return std::nullopt;
    return read_section(*q);
  }

  // order is clamped to 0..n: -3 becomes 0, and 99 with five sections becomes 5, an append.
  // Reading, renumbering and inserting share one transaction.
  void insert_section(Section& s, int order) override {
    std::lock_guard lk(m_mu);
    transaction([&] {
      auto list = sections(s.paper_id);
      int n = static_cast<int>(list.size());
      if (order < 0) order = 0;
      if (order > n) order = n;
      if (s.level < 1) s.level = 1;
      // Renumber densely, leaving a gap at `order`.
      for (int i = 0; i < n; ++i) {
        // Sections before the gap keep index i and the rest move up one: positions 0,1,2 with
        // order 1 become 0,2,3. A row already at its target position is not rewritten.
        int pos = i < order ? i : i + 1;
        if (list[i].position != pos) query("UPDATE sections SET position=? WHERE id=?", pos, list[i].id)->run();
      }
      s.position = order;
      // Any caller-set parent is discarded. The parent becomes the nearest earlier section with a
      // lower level. Inserting level 2 after [A level 1, B level 2] makes A the parent; a level-1
      // section has none.
      s.parent_id.reset();
      for (int i = order - 1; i >= 0; --i) {
        if (list[i].level < s.level) {
          s.parent_id = list[i].id;
          break;
        }
      }
      if (s.id.empty()) s.id = util::new_id();
      query("INSERT INTO sections(id,paper_id,num,title,content,parent_id,level,position) VALUES(?,?,?,?,?,?,?,?)",
            s.id, s.paper_id, s.num, s.title, s.content, s.parent_id, s.level, s.position)->run();
      // touch_paper relocks the recursive mutex and joins this transaction.
      touch_paper(s.paper_id);
    });
  }

  bool update_section(const std::string& paper_id, const std::string& id, const std::optional<std::string>& title,
                      const std::optional<std::string>& content) override {
    std::lock_guard lk(m_mu);
    bool found = false;
    transaction([&] {
      // section() checks that the id belongs to paper_id before any write; otherwise false is
      // returned.
      if (!section(paper_id, id)) return;
      found = true;
      if (title) query("UPDATE sections SET title=? WHERE id=?", *title, id)->run();
      if (content) query("UPDATE sections SET content=? WHERE id=?", *content, id)->run();
      touch_paper(paper_id);
    });
    return found;
  }

  void reorder_sections(const std::string& paper_id, const std::vector<std::string>& ids) override {
    std::lock_guard lk(m_mu);
    transaction([&] {
      // Positions follow the order of ids. Ids of other papers match nothing, and sections left
      // out keep their old positions, with sections() breaking any ties by rowid.
      for (std::size_t i = 0; i < ids.size(); ++i)
        query("UPDATE sections SET position=? WHERE id=? AND paper_id=?", static_cast<int>(i), ids[i], paper_id)->run();
      touch_paper(paper_id);
    });
  }

  bool delete_section(const std::string& paper_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    bool found = false;
    transaction([&] {
      // With foreign keys on, this also deletes child sections through parent_id and the section's
      // blocks.
      query("DELETE FROM sections WHERE id=? AND paper_id=?", id, paper_id)->run();
      found = sqlite3_changes(m_db) > 0;
      if (found) touch_paper(paper_id);
    });
    return found;
  }

  // Blocks -----------------------------------------------------------------------------------
  static Block read_block(Stmt& q) {
    Block b;
    b.id = q.text(0);
    b.paper_id = q.text(1);
    b.section_id = q.text(2);
    b.block_type = q.text(3);
    b.caption = q.text(4);
    b.data = parse_json_or(q.text(5), json::object());
    b.sort_order = q.real(6);
    b.updated_at = q.text(7);
    return b;
  }

  std::vector<Block> blocks(const std::string& paper_id) override {
    std::lock_guard lk(m_mu);
    std::vector<Block> out;
    // Blocks come in document order: by their section's position, then by sort_order within the
    // section, with rowids breaking ties. The inner join drops blocks without a section row.
    auto q = query("SELECT b.id,b.paper_id,b.section_id,b.block_type,b.caption,b.data,b.sort_order,b.updated_at "
                   "FROM blocks b JOIN sections s ON s.id=b.section_id WHERE b.paper_id=? "
                   "ORDER BY s.position, s.rowid, b.sort_order, b.rowid", paper_id);
    while (q->step()) out.push_back(read_block(*q));
    return out;
  }

  void create_block(Block& b) override {
    std::lock_guard lk(m_mu);
    transaction([&] {
      {
        // A new block goes after the last one in its section: max sort_order + 1, or 1 in an empty
        // section.
        auto q = query("SELECT COALESCE(MAX(sort_order),0)+1 FROM blocks WHERE section_id=?", b.section_id);
        q->step();
        b.sort_order = q->real(0);
      }
      if (b.id.empty()) b.id = util::new_id();
      // next_stamp gives the version that update_block's expected value is compared against.
      b.updated_at = next_stamp();
      query("INSERT INTO blocks(id,paper_id,section_id,block_type,caption,data,sort_order,updated_at) VALUES(?,?,?,?,?,?,?,?)",
            b.id, b.paper_id, b.section_id, b.block_type, b.caption, dump(b.data), b.sort_order, b.updated_at)->run();
      // Block writes bump the paper's updated_at but, unlike section writes, not its word count.
      query("UPDATE papers SET updated_at=? WHERE id=?", util::utc_now(), b.paper_id)->run();
    });
  }

  // Optimistic concurrency: when expected is given, it must equal the stored updated_at, or the
  // result is stale and nothing is written. current gets the stored block, or stays untouched when
  // the block is missing, and on success gets the written block with its new stamp.
  BlockUpdate update_block(const std::string& paper_id, const std::string& id, const std::optional<std::string>& caption,
                           const std::optional<json>& data, const std::optional<std::string>& expected,
                           Block& current) override {
    std::lock_guard lk(m_mu);
    BlockUpdate result = BlockUpdate::missing;
    transaction([&] {
      {
        auto q = query("SELECT id,paper_id,section_id,block_type,caption,data,sort_order,updated_at FROM blocks "
                       "WHERE id=? AND paper_id=?", id, paper_id);
        // No row for this id and paper: the result stays missing.
        if (!q->step()) return;
        current = read_block(*q);
      }
      if (expected && *expected != current.updated_at) {
        result = BlockUpdate::stale;
        return;
      }
      if (caption) current.caption = *caption;
      if (data) current.data = *data;
      current.updated_at = next_stamp();
      query("UPDATE blocks SET caption=?, data=?, updated_at=? WHERE id=?", current.caption, dump(current.data),
            current.updated_at, id)->run();
      query("UPDATE papers SET updated_at=? WHERE id=?", util::utc_now(), paper_id)->run();
      result = BlockUpdate::updated;
    });
    return result;
  }

  bool delete_block(const std::string& paper_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    query("DELETE FROM blocks WHERE id=? AND paper_id=?", id, paper_id)->run();
    return sqlite3_changes(m_db) > 0;
  }

  // References -------------------------------------------------------------------------------
  static Reference read_ref(Stmt& q) {
    Reference r;
    r.id = q.text(0);
    r.paper_id = q.text(1);
    r.num = static_cast<int>(q.integer(2));
    r.authors = q.text(3);
    r.year = q.opt_int(4);
    r.title = q.text(5);
    r.journal = q.text(6);
    r.doi = q.opt_text(7);
    r.verified = q.integer(8) != 0;
    r.content_source = q.opt_text(9);
    r.tldr = q.opt_text(10);
    r.abstract_text = q.opt_text(11);
    r.key_claims_json = q.opt_text(12);
    r.limitations = q.opt_text(13);
    return r;
  }
  // This order is shared by read_ref, both SELECTs and create_reference's INSERT, so all four
  // change together.
  static constexpr const char* kRefCols =
      "id,paper_id,num,authors,year,title,journal,doi,verified,content_source,tldr,abstract,key_claims_json,limitations";

  std::vector<Reference> references(const std::string& paper_id) override {
    std::lock_guard lk(m_mu);
    std::vector<Reference> out;
    auto q = query(std::string("SELECT ") + kRefCols + " FROM refs WHERE paper_id=? ORDER BY num, rowid", paper_id);
    while (q->step()) out.push_back(read_ref(*q));
    return out;
  }

  std::optional<Reference> reference(const std::string& paper_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    auto q = query(std::string("SELECT ") + kRefCols + " FROM refs WHERE paper_id=? AND id=?", paper_id, id);
    if (!q->step()) return std::nullopt;
    return read_ref(*q);
  }

  void create_reference(Reference& r) override {
    std::lock_guard lk(m_mu);
    if (r.id.empty()) r.id = util::new_id();
    // The fourteen placeholders and values follow kRefCols one to one; unset optionals bind NULL.
    query(std::string("INSERT INTO refs(") + kRefCols + ") VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)", r.id, r.paper_id,
          r.num, r.authors, r.year, r.title, r.journal, r.doi, r.verified, r.content_source, r.tldr, r.abstract_text,
          r.key_claims_json, r.limitations)->run();
  }

  void save_reference(const Reference& r) override {
    std::lock_guard lk(m_mu);
    // Writes every field except id and paper_id, which pick the row; a row of another paper is
    // left untouched.
    query("UPDATE refs SET num=?,authors=?,year=?,title=?,journal=?,doi=?,verified=?,content_source=?,tldr=?,abstract=?,"
          "key_claims_json=?,limitations=? WHERE id=? AND paper_id=?",
          r.num, r.authors, r.year, r.title, r.journal, r.doi, r.verified, r.content_source, r.tldr, r.abstract_text,
          r.key_claims_json, r.limitations, r.id, r.paper_id)->run();
  }

  bool delete_reference(const std::string& paper_id, const std::string& id) override {
    std::lock_guard lk(m_mu);
    query("DELETE FROM refs WHERE id=? AND paper_id=?", id, paper_id)->run();
    return sqlite3_changes(m_db) > 0;
  }

  // Files ------------------------------------------------------------------------------------
  static ProjectFile read_file(Stmt& q) {
    return ProjectFile{q.text(0), q.text(1), q.text(2), q.text(3), q.integer(4), q.text(5), q.text(6), q.text(7)};
  }

  std::vector<ProjectFile> files(const std::string& paper_id) override {
    std::lock_guard lk(m_mu);
    std::vector<ProjectFile> out;
    // Oldest first, with rowid breaking ties.
    auto q = query("SELECT id,paper_id,name,type,size,blob,created_at,updated_at FROM files WHERE paper_id=? "
                   "ORDER BY created_at, rowid", paper_id);
    while (q->step()) out.push_back(read_file(*q));
    return out;
  }

  std::optional<ProjectFile> file(const std::string& paper_id, const std::string& name) override {
    std::lock_guard lk(m_mu);
    auto q = query("SELECT id,paper_id,name,type,size,blob,created_at,updated_at FROM files WHERE paper_id=? AND name=?",
                   paper_id, name);
    if (!q->step()) return std::nullopt;
    return read_file(*q);
  }

  // Upsert keyed by (paper_id, name), like the table's UNIQUE constraint. A replaced row keeps its
  // id and created_at and takes the new type, size and blob. The old blob id is returned because
  // its file is now unreferenced.
  std::optional<std::string> put_file(ProjectFile& f) override {
    std::lock_guard lk(m_mu);
    std::optional<std::string> replaced;
    transaction([&] {
      auto old = file(f.paper_id, f.name);
      auto now = util::utc_now();
      f.updated_at = now;
      if (old) {
        replaced = old->blob;
        f.id = old->id;
        f.created_at = old->created_at;
        query("UPDATE files SET type=?, size=?, blob=?, updated_at=? WHERE id=?", f.type, f.size, f.blob, now, f.id)->run();
      } else {
        if (f.id.empty()) f.id = util::new_id();
        f.created_at = now;
        query("INSERT INTO files(id,paper_id,name,type,size,blob,created_at,updated_at) VALUES(?,?,?,?,?,?,?,?)", f.id,
              f.paper_id, f.name, f.type, f.size, f.blob, now, now)->run();
      }
      // Any file write bumps the paper's updated_at in the same transaction.
      query("UPDATE papers SET updated_at=? WHERE id=?", now, f.paper_id)->run();
    });
    return replaced;
  }

  bool rename_file(const std::string& paper_id, const std::string& from, const std::string& to) override {
    std::lock_guard lk(m_mu);
    bool found = false;
    transaction([&] {
      if (!file(paper_id, from)) return;
      found = true;
      if (from == to) return;
      // Renaming onto an existing name throws, which rolls back. Renaming a file to its own name
      // returns true without writing.
      if (file(paper_id, to)) throw std::runtime_error("exists");
      query("UPDATE files SET name=?, updated_at=? WHERE paper_id=? AND name=?", to, util::utc_now(), paper_id, from)->run();
    });
    return found;
  }

  std::optional<std::string> delete_file(const std::string& paper_id, const std::string& name) override {
    std::lock_guard lk(m_mu);
    std::optional<std::string> blob;
    transaction([&] {
      auto f = file(paper_id, name);
      if (!f) return;
      // The blob id is returned because the blob file lives outside the database.
      blob = f->blob;
      query("DELETE FROM files WHERE id=?", f->id)->run();
    });
    return blob;
  }

  // Conversation and memory -----------------------------------------------------------------
  std::vector<Turn> turns(const std::string& paper_id) override {
    std::lock_guard lk(m_mu);
    std::vector<Turn> out;
    auto q = query("SELECT seq,paper_id,role,content,at,run_id FROM turns WHERE paper_id=? ORDER BY seq", paper_id);
    while (q->step()) out.push_back(Turn{q->integer(0), q->text(1), q->text(2), q->text(3), q->text(4), q->opt_text(5)});
    return out;
  }

  void add_turn(Turn& t) override {
    std::lock_guard lk(m_mu);
    if (t.at.empty()) t.at = util::iso_now_ms();
    query("INSERT INTO turns(paper_id,role,content,at,run_id) VALUES(?,?,?,?,?)", t.paper_id, t.role, t.content, t.at,
          t.run_id)->run();
    // seq is the AUTOINCREMENT rowid, so it only grows and is not reused in the table.
    t.seq = sqlite3_last_insert_rowid(m_db);
  }

  void clear_turns(const std::string& paper_id) override {
    std::lock_guard lk(m_mu);
    query("DELETE FROM turns WHERE paper_id=?", paper_id)->run();
  }

  bool pop_last_stub(const std::string& paper_id) override {
    std::lock_guard lk(m_mu);
    bool popped = false;
    transaction([&] {
      std::int64_t seq = 0;
      {
        auto q = query("SELECT seq,role,content FROM turns WHERE paper_id=? ORDER BY seq DESC LIMIT 1", paper_id);
        if (!q->step()) return;
        auto role = q->text(1);
        auto content = q->text(2);
        // Only the latest turn can be removed, and only when it is an assistant turn whose whole
        // content is bracketed, such as "[...]". Anything else is kept and false is returned.
        if (role != "assistant" || content.size() < 2 || content.front() != '[' || content.back() != ']') return;
        seq = q->integer(0);
      }
      query("DELETE FROM turns WHERE seq=?", seq)->run();
      popped = true;
    });
    return popped;
  }

  void set_session_memory(const std::string& paper_id, const std::string& content) override {
    std::lock_guard lk(m_mu);
    query("UPDATE papers SET session_memory=? WHERE id=?", content, paper_id)->run();
  }

  // Profile ----------------------------------------------------------------------------------
  std::optional<json> profile(const std::string& user_id) override {
    std::lock_guard lk(m_mu);
    auto q = query("SELECT data FROM profiles WHERE user_id=?", user_id);
    if (!q->step()) return std::nullopt;
    // A stored profile that fails to parse reads as an empty object, unlike nullopt, which means
    // no row.
    return parse_json_or(q->text(0), json::object());
  }

  void save_profile(const std::string& user_id, const json& profile) override {
    std::lock_guard lk(m_mu);
    // An upsert on user_id; excluded.* names the values of the attempted insert.
    query("INSERT INTO profiles(user_id,data,updated_at) VALUES(?,?,?) "
          "ON CONFLICT(user_id) DO UPDATE SET data=excluded.data, updated_at=excluded.updated_at",
          user_id, dump(profile), util::utc_now())->run();
  }

 private:
  // Runs one or more statements without bindings. The error text is freed, and the SQL in the
  // message is cut to 200 characters.
  void exec(const std::string& sql) {
    char* err = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK) {
      std::string msg = err ? err : "unknown error";
      sqlite3_free(err);
      throw std::runtime_error(msg + " in: " + sql.substr(0, 200));
    }
  }

  // Each pending migration runs in its own transaction together with its user_version bump, so a
  // failure leaves the database at the last completed version. A database newer than kVersion is
  // refused. Example: version 0 with one entry runs kMigrations[0] and sets user_version to 1.
  void migrate() {
    int version = 0;
    {
      sqlite3_stmt* s = nullptr;
      // A new database reports user_version 0.
      sqlite3_prepare_v2(m_db, "PRAGMA user_version", -1, &s, nullptr);
      if (sqlite3_step(s) == SQLITE_ROW) version = sqlite3_column_int(s, 0);
      sqlite3_finalize(s);
    }
    if (version > kVersion)
      throw std::runtime_error("database schema version " + std::to_string(version) + " is newer than this service (" +
                               std::to_string(kVersion) + ")");
    for (int v = version; v < kVersion; ++v) {
      exec("BEGIN IMMEDIATE");
      try {
        exec(kMigrations[v]);
        exec("PRAGMA user_version=" + std::to_string(v + 1));
        exec("COMMIT");
      } catch (...) {
        exec("ROLLBACK");
        throw;
      }
    }
  }

  // Arguments bind to the ? placeholders in order, starting at 1, because the comma fold runs left
  // to right. Statements are cached by exact SQL text.
  template <typename... Args>
  std::unique_ptr<Stmt> query(const std::string& sql, const Args&... args) {
    auto it = m_cache.find(sql);
    if (it == m_cache.end()) {
      sqlite3_stmt* s = nullptr;
      if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
        throw std::runtime_error(std::string(sqlite3_errmsg(m_db)) + " preparing: " + sql);
      it = m_cache.emplace(sql, s).first;
    }
    // The Stmt keeps a reference to the map's key, which stays in place for as long as the entry
    // exists.
    auto stmt = std::make_unique<Stmt>(m_db, it->second, it->first);
    int i = 0;
    (stmt->bind(++i, args), ...);
    return stmt;
  }

  /// Block version stamps: ISO 8601 with milliseconds, strictly increasing across the store so
  /// two writes within one millisecond still get different stamps.
  std::string next_stamp() {
    auto now = std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::system_clock::now().time_since_epoch()).count();
    // Two calls within millisecond 1000 give 1000 and 1001. After the clock steps back, stamps
    // keep rising from the last value.
    m_last_stamp = now > m_last_stamp ? now : m_last_stamp + 1;
    return util::iso_time(std::chrono::system_clock::time_point(std::chrono::milliseconds(m_last_stamp)));
  }

  sqlite3* m_db = nullptr;
  // Recursive so public methods can call one another and transaction() while it is held.
  std::recursive_mutex m_mu;
  std::unordered_map<std::string, sqlite3_stmt*> m_cache;
  // Nesting depth of transaction(); only the moves between 0 and 1 issue BEGIN, COMMIT or
  // ROLLBACK.
  int m_depth = 0;
  std::int64_t m_last_stamp = 0;
};

}  // namespace

std::unique_ptr<Store> open_sqlite(const std::string& path) { return std::make_unique<SqliteStore>(path); }

int sqlite_schema_version() { return kVersion; }

std::unique_ptr<Store> open_store(const std::string& url) {
  // The text after "sqlite:" goes to sqlite3_open_v2 unchanged: "sqlite:data/q.db" opens
  // data/q.db.
  if (url.rfind("sqlite:", 0) == 0) return open_sqlite(url.substr(7));
  throw std::runtime_error("unsupported database " + url + " (only sqlite:PATH)");
}

}  // namespace quorix::store
