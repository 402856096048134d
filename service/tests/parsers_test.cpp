/*
 * Checks the parsers behind reference lookup, profile import, title guessing and configuration.
 * Each one takes text such as JSON answers, document contents, archives, or argv and environment,
 * and returns a value or an empty optional. Most cases feed partial or malformed input and expect
 * an empty result.
 */
#include <gtest/gtest.h>

#include "config.h"
#include "profile/lookup.h"
#include "profile/title.h"
#include "refs/crossref.h"

namespace quorix {
namespace {

TEST(Crossref, ReadsTheWorkFieldsTheEditorUses) {
  // Authors are joined as given plus family, as family alone, or as the name field, and an author
  // object with none of these is skipped. The first date-parts entry gives the year, and an empty
  // container-title gives an empty journal.
  auto work = refs::parse_crossref_work(R"({"status":"ok","message":{
      "title":["A title"],"author":[{"given":"Ada","family":"Lovelace"},{"family":"Babbage"},{"name":"A Consortium"},{}],
      "published-online":{"date-parts":[[2021,3]]},"container-title":[],"DOI":"10.1/X"}})");
  ASSERT_TRUE(work);
  EXPECT_EQ((*work)["title"], "A title");
  EXPECT_EQ((*work)["authors"], "Ada Lovelace, Babbage, A Consortium");
  EXPECT_EQ((*work)["year"], 2021);
  EXPECT_EQ((*work)["journal"], "");
  EXPECT_EQ((*work)["doi"], "10.1/X");
  // Empty text, a top-level array, an empty title list and a message that is not an object each
  // refuse the work.
  for (auto bad : {"", "[]", R"({"message":{"title":[]}})", R"({"message":"x"})"}) EXPECT_FALSE(refs::parse_crossref_work(bad)) << bad;
}

TEST(Crossref, NormalizesDoiPrefixes) {
  EXPECT_EQ(refs::normalize_doi(" https://doi.org/10.1/abc "), "10.1/abc");
  EXPECT_EQ(refs::normalize_doi("DOI:10.1/abc"), "10.1/abc");
  EXPECT_EQ(refs::normalize_doi("10.1/abc"), "10.1/abc");
}

TEST(Lookup, FindsOrcidIdsInsideText) {
  // The id is found inside a URL, and a lower-case x check character comes back upper-cased; three
  // groups alone are not an id.
  EXPECT_EQ(profile::find_orcid("https://orcid.org/0000-0002-1825-009x"), "0000-0002-1825-009X");
  EXPECT_EQ(profile::find_orcid("0000-0002-1825-0097"), "0000-0002-1825-0097");
  EXPECT_FALSE(profile::find_orcid("Jane Smith"));
  EXPECT_FALSE(profile::find_orcid("0000-0002-1825"));
}

TEST(Lookup, ToleratesMissingPartsOfTheAnswers) {
  // A null family-name, an empty work-summary group and a non-numeric year are tolerated. The name
  // uses given-names alone, the empty group adds no paper, and the year falls back to 0.
  auto orcid = profile::parse_orcid_record(R"({"person":{"name":{"given-names":{"value":"Jo"},"family-name":null}},
      "activities-summary":{"works":{"group":[{"work-summary":[]},{"work-summary":[{"title":{"title":{"value":"T"}},
      "publication-date":{"year":{"value":"n/a"}}}]}]}}})");
  ASSERT_TRUE(orcid);
  EXPECT_EQ((*orcid)["name"], "Jo");
  EXPECT_EQ((*orcid)["institution"], "");
  ASSERT_EQ((*orcid)["papers"].size(), 1u);
  EXPECT_EQ((*orcid)["papers"][0]["year"], 0);
  EXPECT_FALSE(profile::parse_orcid_record("{}"));
  EXPECT_FALSE(profile::parse_openalex_author(R"({"results":[]})"));
  EXPECT_EQ(profile::parse_openalex_works("not json").size(), 0u);
}

TEST(Title, ReadsTextTitles) {
  struct Case {
    const char* text;
    std::optional<std::string> title;
  } cases[] = {
      {"\n\n  My Title  \nbody", "My Title"},
      {"% comment\n\\title{Nested {Braces} Here}\n", "Nested {Braces} Here"},
      {"intro line\n# Heading Title\n", "Heading Title"},
      {"   \n\t\n", std::nullopt},
  };
  for (auto& c : cases) EXPECT_EQ(profile::title_from_text(c.text), c.title) << c.text;
}

TEST(Title, RefusesDamagedArchives) {
  // Each of these truncated or garbled archives must yield no member instead of being read past
  // its end.
  std::string bad[] = {"", "PK", std::string(30, 'P'), std::string("PK\x05\x06", 4) + std::string(18, '\xff')};
  for (auto& zip : bad) EXPECT_FALSE(profile::zip_member(zip, "word/document.xml", 1 << 20));
}

TEST(Config, FlagsOverrideVariables) {
  // QUORIX_LISTEN from the environment is overridden by the --listen flag. Both "--flag value" and
  // "--flag=value" forms are read.
  const char* env[] = {"QUORIX_LISTEN=0.0.0.0:9000", "QUORIX_INVITE_CODES=a, b ,,c", "HOME=/home/x", nullptr};
  const char* argv[] = {"quorix-service", "--listen", "127.0.0.1:7001", "--crossref-url=http://127.0.0.1:5/", nullptr};
  std::string err;
  // argc is 4: the program name, the two-word --listen flag and the single-word --crossref-url
  // flag.
  auto c = parse_config(4, const_cast<char**>(argv), env, err);
  ASSERT_TRUE(c) << err;
  EXPECT_EQ(c->listen_host, "127.0.0.1");
  EXPECT_EQ(c->listen_port, 7001);
  // Invite codes are split on commas and trimmed, and empty items are dropped.
  EXPECT_EQ(c->invite_codes, (std::vector<std::string>{"a", "b", "c"}));
  // The trailing slash is removed from the URL.
  EXPECT_EQ(c->crossref_url, "http://127.0.0.1:5");
  // With no data directory given, it is built under HOME, and the database URL points at a file
  // inside it.
  EXPECT_EQ(c->data_dir, "/home/x/.local/share/quorix");
  EXPECT_EQ(c->database, "sqlite:/home/x/.local/share/quorix/quorix.db");
  const char* bad[] = {"quorix-service", "--listen", "nohostport", nullptr};
  // A listen value without a host:port form and an unknown flag each make parsing fail.
  EXPECT_FALSE(parse_config(3, const_cast<char**>(bad), env, err));
  const char* unknown[] = {"quorix-service", "--bogus", nullptr};
  EXPECT_FALSE(parse_config(2, const_cast<char**>(unknown), env, err));
}

}  // namespace
}  // namespace quorix
