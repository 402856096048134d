/*
 * Checks that read_generated_profile takes the profile object out of a model reply, even from a
 * fenced block after prose, and rebuilds it from the seven known fields alone. List items that are
 * blank or not text are dropped, and a list field holding something else becomes empty. An unknown
 * citation style or language falls back to ACS or en, and a missing summary becomes empty.
 */
#include "agent/service.h"

#include <gtest/gtest.h>

namespace quorix::agent {
namespace {

using nlohmann::json;

TEST(GeneratedProfile, KeepsOnlyWellFormedFields) {
    struct Case {
        const char* name;
        std::string reply;
        std::optional<json> expected;
    } cases[] = {
        {"fenced JSON with extra keys and bad items",
         "Here it is:\n```json\n{\"research_fields\":[\"Catalysis\",\" \",3],\"methods\":[\"XRD\"],\"keywords\":\"oops\","
         "\"preferred_venues\":[\"ACS Catalysis\"],\"citation_style\":\"IEEE\",\"language\":\"zh\",\"summary\":\"Works on TiO2.\","
         "\"extra\":1}\n```",
         json{{"research_fields", {"Catalysis"}}, {"methods", {"XRD"}}, {"keywords", json::array()},
              {"preferred_venues", {"ACS Catalysis"}}, {"citation_style", "IEEE"}, {"language", "zh"}, {"summary", "Works on TiO2."}}},
        {"unknown style and language fall back",
         "{\"citation_style\":\"Harvard\",\"language\":\"fr\"}",
         json{{"research_fields", json::array()}, {"methods", json::array()}, {"keywords", json::array()},
              {"preferred_venues", json::array()}, {"citation_style", "ACS"}, {"language", "en"}, {"summary", ""}}},
        {"no object", "I cannot help with that.", std::nullopt},
        {"broken object", "{\"research_fields\": [", std::nullopt},
    };
    // Comparing against an optional lets the no-object and broken-object cases expect no result at
    // all rather than an empty profile.
    for (const auto& c : cases) EXPECT_EQ(read_generated_profile(c.reply), c.expected) << c.name;
}

}  // namespace
}  // namespace quorix::agent
