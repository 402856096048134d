#pragma once
// The repository interface behind every handler. One implementation today (SQLite, see
// sqlite_store.h); every member is safe to call from any thread.
//
// Ownership is checked by the callers: they fetch the paper with `paper(owner, id)` first and
// answer 404 when it is absent, then use the paper-scoped members below with that paper's id.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "store/records.h"

namespace quorix::store {

enum class BlockUpdate { updated, stale, missing };

class Store {
 public:
  virtual ~Store() = default;

  /// Runs `work` as one transaction (nested calls join the outer one). Rolls back and
  /// rethrows when `work` throws.
  virtual void transaction(const std::function<void()>& work) = 0;

  // Accounts -------------------------------------------------------------------------------
  /// False when the e-mail (case-insensitive) is taken.
  virtual bool create_user(User& user) = 0;
  virtual std::optional<User> user_by_email(const std::string& email) = 0;
  virtual std::optional<User> user_by_id(const std::string& id) = 0;
  virtual void update_user(const std::string& id, const std::optional<std::string>& name,
                           const std::optional<std::string>& institution) = 0;

  virtual void add_session(const std::string& token_hash, const std::string& user_id) = 0;
  virtual std::optional<std::string> user_for_session(const std::string& token_hash) = 0;

  virtual void create_api_key(ApiKey& key, const std::string& secret_hash) = 0;
  virtual std::vector<ApiKey> api_keys(const std::string& user_id) = 0;
  virtual bool revoke_api_key(const std::string& user_id, const std::string& id) = 0;
  virtual bool delete_api_key(const std::string& user_id, const std::string& id) = 0;
  /// The active key with this secret hash; marks it used.
  virtual std::optional<ApiKey> use_api_key(const std::string& secret_hash) = 0;
  virtual void log_api_request(const std::string& key_id, const std::string& method,
                               const std::string& path, int status, const std::string& ip) = 0;
  virtual std::vector<ApiLogEntry> api_logs(const std::string& user_id, int limit) = 0;

  virtual void create_cli_code(const CliCode& code) = 0;
  virtual std::optional<CliCode> cli_code(const std::string& code) = 0;
  /// Marks a live, unapproved code approved by the user; false when it is unknown, expired,
  /// already approved or consumed.
  virtual bool approve_cli_code(const std::string& code, const std::string& user_id) = 0;
  /// Marks an approved code consumed; false when it was consumed already.
  virtual bool consume_cli_code(const std::string& code) = 0;

  // Papers ---------------------------------------------------------------------------------
  virtual std::vector<Paper> papers(const std::string& owner_id) = 0;
  /// The paper when `owner_id` owns it.
  virtual std::optional<Paper> paper(const std::string& owner_id, const std::string& id) = 0;
  /// The paper when its owner shared it.
  virtual std::optional<Paper> shared_paper(const std::string& id) = 0;
  virtual void create_paper(Paper& paper) = 0;
  virtual void update_paper(const std::string& id, const PaperPatch& patch) = 0;
  /// Deletes the paper and everything it owns; returns the blob ids to remove from disk.
  virtual std::vector<std::string> delete_paper(const std::string& id) = 0;
  /// Recounts `word_count` from the sections and touches `updated_at`.
  virtual void touch_paper(const std::string& id) = 0;

  // Sections (document order = `position`) --------------------------------------------------
  virtual std::vector<Section> sections(const std::string& paper_id) = 0;
  virtual std::optional<Section> section(const std::string& paper_id, const std::string& id) = 0;
  /// Inserts at index `order` (clamped to the list) and sets `parent_id` to the nearest section
  /// before it whose level is lower (or null).
  virtual void insert_section(Section& section, int order) = 0;
  virtual bool update_section(const std::string& paper_id, const std::string& id,
                              const std::optional<std::string>& title,
                              const std::optional<std::string>& content) = 0;
  virtual void reorder_sections(const std::string& paper_id, const std::vector<std::string>& ids) = 0;
  /// Deletes the section, its subsections and their blocks.
  virtual bool delete_section(const std::string& paper_id, const std::string& id) = 0;

  // Blocks -----------------------------------------------------------------------------------
  /// The paper's blocks in document order (section order, then `sort_order`).
  virtual std::vector<Block> blocks(const std::string& paper_id) = 0;
  virtual void create_block(Block& block) = 0;
  /// Applies caption/data when `expected_updated_at` (if given) matches; fills `current`.
  virtual BlockUpdate update_block(const std::string& paper_id, const std::string& id,
                                   const std::optional<std::string>& caption,
                                   const std::optional<nlohmann::json>& data,
                                   const std::optional<std::string>& expected_updated_at,
                                   Block& current) = 0;
  virtual bool delete_block(const std::string& paper_id, const std::string& id) = 0;

  // References ------------------------------------------------------------------------------
  virtual std::vector<Reference> references(const std::string& paper_id) = 0;
  virtual std::optional<Reference> reference(const std::string& paper_id, const std::string& id) = 0;
  virtual void create_reference(Reference& ref) = 0;
  virtual void save_reference(const Reference& ref) = 0;
  virtual bool delete_reference(const std::string& paper_id, const std::string& id) = 0;

  // Project files ----------------------------------------------------------------------------
  virtual std::vector<ProjectFile> files(const std::string& paper_id) = 0;
  virtual std::optional<ProjectFile> file(const std::string& paper_id, const std::string& name) = 0;
  /// Adds the file or replaces the one of the same name; returns the replaced blob id if any.
  virtual std::optional<std::string> put_file(ProjectFile& file) = 0;
  /// False when `from` is missing; throws std::runtime_error("exists") when `to` is taken.
  virtual bool rename_file(const std::string& paper_id, const std::string& from, const std::string& to) = 0;
  /// Returns the removed file's blob id.
  virtual std::optional<std::string> delete_file(const std::string& paper_id, const std::string& name) = 0;

  // Conversation and memory -----------------------------------------------------------------
  virtual std::vector<Turn> turns(const std::string& paper_id) = 0;
  virtual void add_turn(Turn& turn) = 0;
  virtual void clear_turns(const std::string& paper_id) = 0;
  /// Drops the last turn when it is an assistant stub ("[...]"); false when there is none.
  virtual bool pop_last_stub(const std::string& paper_id) = 0;
  virtual void set_session_memory(const std::string& paper_id, const std::string& content) = 0;

  // Profile ----------------------------------------------------------------------------------
  virtual std::optional<nlohmann::json> profile(const std::string& user_id) = 0;
  virtual void save_profile(const std::string& user_id, const nlohmann::json& profile) = 0;
};

/// Opens the store named by a `--database` value ("sqlite:PATH"). Throws on failure.
std::unique_ptr<Store> open_store(const std::string& url);

}  // namespace quorix::store
