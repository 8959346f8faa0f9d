#include "config/config.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "build_settings.h"

namespace fs = std::filesystem;
using config::Config;
using config::TokenSave;

namespace {

fs::path fresh_dir(const std::string& tag) {
  fs::path d = fs::temp_directory_path() / ("vm-config-" + tag + "-" + std::to_string(::getpid()));
  fs::remove_all(d);
  return d;
}

void write_raw(const fs::path& f, const std::string& bytes) {
  fs::create_directories(f.parent_path());
  std::ofstream(f, std::ios::binary) << bytes;
}

}  // namespace

// Texts that must be rejected as a whole, with the reader's message.
TEST(ConfigRead, RejectedFilesNameTheFault) {
  struct Case {
    const char* text;
    const char* message;  // full error text
  };
  const Case cases[] = {
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"{\"server\":\"prod\",\"server\":\"local\"}", "duplicate field `server` at line 1 column 25"},
      {"{\n  \"server\": null\n}", "invalid type: null, expected a string at line 2 column 16"},
      {"{\"table_seats\": 300}", "invalid value: integer `300`, expected u8 at line 1 column 19"},
      {"{\"table_seats\": 6.0}", "invalid type: floating point `6.0`, expected u8 at line 1 column 19"},
      {"{\"table_seats\": 6e0}", "invalid type: floating point `6.0`, expected u8 at line 1 column 19"},
      {"{\"table_seats\": -1}", "invalid value: integer `-1`, expected u8 at line 1 column 18"},
      {"{\"token\": {\"kind\": \"guest\"}}", "missing field `token` at line 1 column 27"},
      {"{\"token\": {\"token\": \"a\", \"token\": \"b\"}}", "duplicate field `token` at line 1 column 32"},
      {"{\"x\": 1, \"x\": 2}", "duplicate field at line 1 column 12"},
      {"{\"token\": \"abc\"}", "invalid type: string, expected struct TokenSave at line 1 column 15"},
      {"{\"law_confirmed\": \"true\"}", "invalid type: string, expected a boolean at line 1 column 24"},
      {"{\"feedback_toasts\": null}", "invalid type: null, expected a boolean at line 1 column 24"},
      {"{\"nickname\": [1]}", "invalid type: sequence, expected a string at line 1 column 14"},
      {"{\"last_rating_seen\": \"1\"}", "invalid type: string, expected f64 at line 1 column 24"},
      {"{\"last_rating_seen\": 1e999}", "number out of range at line 1 column 26"},
      {"{\"last_rating_user_id\": 7}", "invalid type: integer `7`, expected a string at line 1 column 25"},
      {"{\"last_rating_user_id\": null, \"last_rating_user_id\": \"u\"}",
       "duplicate field `last_rating_user_id` at line 1 column 51"},
      {"[]", "invalid type: sequence, expected struct Config at line 1 column 1"},
      {"{} x", "trailing characters at line 1 column 4"},
      {"{\"law_confirmed\": true,}", "trailing comma at line 1 column 24"},
      {"{\"law_confirmed\" true}", "expected `:` at line 1 column 18"},
      {"{\"a\": 01}", "invalid number at line 1 column 8"},
      {"{\"nickname\": \"a\\qb\"}", "invalid escape at line 1 column 17"},
      {"{\"law_confirmed\": tru}", "expected ident at line 1 column 22"},
      {"{\"server\": \"prod\"", "EOF while parsing an object at line 1 column 17"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& c : cases) {
    config::ConfigParse p = config::parse_config(c.text);
    ASSERT_TRUE(p.error.has_value()) << c.text;
    EXPECT_EQ(*p.error, c.message) << c.text;
    EXPECT_EQ(p.config, config::default_config()) << c.text;
  }
}

TEST(ConfigRead, AcceptedFiles) {
  struct Case {
    const char* text;
    Config expected;
  };
  Config seats12;
  seats12.table_seats = 12;
  Config guest;
  guest.token = TokenSave{"t1", "", "", std::nullopt};
  Config full;
  full.token = TokenSave{"tok", "supabase", "u-1", std::string("r\"1")};
  full.law_confirmed = true;
  full.nickname = "小明";
  full.level = "reg";
  full.server = "custom";
  full.custom_http = " http://h:1/ ";
  full.feedback_toasts = false;
  full.table_seats = 9;
  full.auto_continue = true;
  full.last_rating_seen = 1500;
  Config unknown_dropped;
  unknown_dropped.law_confirmed = true;
  Config owned = full;
  owned.last_rating_user_id = "u-1";
  Config rating_of_no_one;
  rating_of_no_one.last_rating_seen = 1500;

  const Case cases[] = {
      {"{}", Config{}},
      {" \n{ }\n\t", Config{}},
      {"{\"table_seats\": 12}", seats12},
      {"{\"nickname\": null, \"level\": null, \"token\": null, \"last_rating_seen\": null}", Config{}},
      {"{\"token\": {\"token\": \"t1\"}}", guest},
      {"{\"token\":{\"token\":\"tok\",\"kind\":\"supabase\",\"user_id\":\"u-1\",\"supa_refresh\":\"r\\\"1\"},"
       "\"law_confirmed\":true,\"nickname\":\"\\u5c0f\xE6\x98\x8E\",\"level\":\"reg\",\"server\":\"custom\","
       "\"custom_http\":\" http://h:1/ \",\"feedback_toasts\":false,\"table_seats\":9,\"auto_continue\":true,"
       "\"last_rating_seen\":1500}",
       full},
      // The same with the rating's owner beside it.
      {"{\"token\":{\"token\":\"tok\",\"kind\":\"supabase\",\"user_id\":\"u-1\",\"supa_refresh\":\"r\\\"1\"},"
       "\"law_confirmed\":true,\"nickname\":\"\\u5c0f\xE6\x98\x8E\",\"level\":\"reg\",\"server\":\"custom\","
       "\"custom_http\":\" http://h:1/ \",\"feedback_toasts\":false,\"table_seats\":9,\"auto_continue\":true,"
       "\"last_rating_seen\":1500,\"last_rating_user_id\":\"u-1\"}",
       owned},
      {"{\"last_rating_seen\": 1500, \"last_rating_user_id\": null}", rating_of_no_one},
      {"{\"future\": [1, {\"x\": {\"y\": null}}, \"s\"], \"Law_Confirmed\": false, \"law_confirmed\": true,"
       " \"future2\": -0.5e-3}",
       unknown_dropped},
  };
  for (const auto& c : cases) {
    config::ConfigParse p = config::parse_config(c.text);
    EXPECT_FALSE(p.error.has_value()) << c.text << " -> " << p.error.value_or("");
    EXPECT_EQ(p.config, c.expected) << c.text;
  }
}

TEST(ConfigWrite, EmptyFileIsSavedBackWithAllKeysInOrder) {
  config::ConfigParse p = config::parse_config("{}");
  ASSERT_FALSE(p.error);
  EXPECT_EQ(config::serialize_config(p.config),
            "{\n"
            "  \"token\": null,\n"
            "  \"law_confirmed\": false,\n"
            "  \"nickname\": null,\n"
            "  \"level\": null,\n"
            "  \"server\": \"prod\",\n"
            "  \"custom_http\": \"\",\n"
            "  \"feedback_toasts\": true,\n"
            "  \"table_seats\": 6,\n"
            "  \"auto_continue\": false,\n"
            "  \"last_rating_seen\": null,\n"
            "  \"last_rating_user_id\": null\n"
            "}");
}

TEST(ConfigWrite, LoginIsNestedAndAbsentRefreshIsNull) {
  Config c;
  c.token = TokenSave{"abc", "guest", "42", std::nullopt};
  c.last_rating_seen = 1523.7;
  c.table_seats = 12;
  std::string text = config::serialize_config(c);
  EXPECT_NE(text.find("  \"token\": {\n"
                      "    \"token\": \"abc\",\n"
                      "    \"kind\": \"guest\",\n"
                      "    \"user_id\": \"42\",\n"
                      "    \"supa_refresh\": null\n"
                      "  },\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("\"last_rating_seen\": 1523.7,\n  \"last_rating_user_id\": null\n}"), std::string::npos) << text;
  c.last_rating_user_id = "42";
  text = config::serialize_config(c);
  EXPECT_NE(text.find("\"last_rating_seen\": 1523.7,\n  \"last_rating_user_id\": \"42\"\n}"), std::string::npos)
      << text;
  EXPECT_NE(text.find("\"table_seats\": 12,"), std::string::npos) << text;
}

TEST(ConfigWrite, RoundTripsEveryValue) {
  Config c;
  c.token = TokenSave{"t\"\\\n\x01", "supabase", "用户", std::string("refresh")};
  c.law_confirmed = true;
  c.nickname = "昵称 \t";
  c.server = "local";
  c.custom_http = "https://x/";
  c.feedback_toasts = false;
  c.table_seats = 255;
  c.auto_continue = true;
  c.last_rating_user_id = "用户";
  for (double r : {0.1, 1500.0, 1234.5678901234567, -3.25, 1e21, 5e-324}) {
    c.last_rating_seen = r;
    config::ConfigParse p = config::parse_config(config::serialize_config(c));
    ASSERT_FALSE(p.error) << *p.error;
    EXPECT_EQ(p.config, c) << r;
  }
}

TEST(ConfigFile, LoadReportsParseFailuresOnlyForTextThatDoesNotParse) {
  fs::path dir = fresh_dir("load");
  fs::path f = dir / "config.json";
  struct Case {
    std::string bytes;
    bool write;
    bool line;
  };
  const Case cases[] = {
      {"", false, false},                                          // no file
      {"folder", false, false},                                    // not readable
      {"{\"nickname\": \"a\xFF\"}", true, false},                  // invalid UTF-8: defaults, silent
      {"\xEF\xBB\xBF{}", true, true},                              // byte-order mark
      {"{\"server\": null}", true, true},                          //
      {"{\"token\": {\"user_id\": \"1\"}, \"law_confirmed\": true}", true, true},
      {"{\"law_confirmed\": true, \"law_confirmed\": true}", true, true},
  };
  for (const auto& c : cases) {
    fs::remove_all(dir);
    if (c.write) write_raw(f, c.bytes);
    if (!c.write && !c.bytes.empty()) fs::create_directories(f);  // unreadable: a folder in its place
    testing::internal::CaptureStderr();
    Config got = config::load_config_file(f);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(got, config::default_config()) << c.bytes;
    if (c.line) {
      EXPECT_EQ(err.rfind("[config] 解析失败(", 0), 0u) << err;
      EXPECT_NE(err.find(" at line "), std::string::npos) << err;
      EXPECT_TRUE(err.ends_with("),使用默认配置\n")) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
    } else {
      EXPECT_EQ(err, "") << c.bytes;
    }
  }
  fs::remove_all(dir);
}

// The settings file holds the login: a mistyped or misplaced token must not
// reach the standard error stream.
TEST(ConfigFile, ParseFailureLineNeverQuotesTheFile) {
  const std::string tok = "eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiI3In0.c2lnbmF0dXJlLXNlY3JldA";
  fs::path dir = fresh_dir("secret");
  fs::path f = dir / "config.json";
  struct Case {
    std::string bytes;
    std::string line;  // empty: only the absence of the token is checked
  };
  const Case cases[] = {
      {"{\"token\": \"" + tok + "\"}",
       "[config] 解析失败(invalid type: string, expected struct TokenSave at line 1 column 71),使用默认配置\n"},
      {"{\"token\": {\"token\": \"a\"}, \"table_seats\": \"" + tok + "\"}", ""},
      {"{\"law_confirmed\": \"" + tok + "\"}", ""},
      {"{\"token\": {\"token\": \"" + tok + "\", \"supa_refresh\": 5}}", ""},
      {"{\"token\": {\"token\": \"a\", \"supa_refresh\": [\"" + tok + "\"]}}", ""},
      {"{\"" + tok + "\": 1, \"" + tok + "\": 2}", ""},
  };
  for (const auto& c : cases) {
    write_raw(f, c.bytes);
    testing::internal::CaptureStderr();
    EXPECT_EQ(config::load_config_file(f), config::default_config()) << c.bytes;
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("[config] 解析失败(", 0), 0u) << err;
    EXPECT_EQ(err.find(tok.substr(0, 8)), std::string::npos) << err;
    if (!c.line.empty()) {
      EXPECT_EQ(err, c.line);
    }
  }
  fs::remove_all(dir);
}

TEST(ConfigFile, SaveWritesPrivateFileWholeAndLoadsBack) {
  fs::path dir = fresh_dir("save");
  fs::path f = dir / "nested" / "config.json";
  write_raw(f, "{\"unknown\": 1, \"table_seats\": 12}");
  ::chmod(f.c_str(), 0644);
  Config c = config::load_config_file(f);
  EXPECT_EQ(c.table_seats, 12);
  c.token = TokenSave{"secret", "guest", "7", std::nullopt};
  ASSERT_TRUE(config::save_config_file(f, c));

  struct stat st {};
  ASSERT_EQ(::stat(f.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  std::string text;
  {
    std::ifstream in(f, std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  }
  EXPECT_EQ(text, config::serialize_config(c));
  EXPECT_EQ(text.find("unknown"), std::string::npos);
  EXPECT_EQ(config::load_config_file(f), c);
  size_t entries = 0;
  for ([[maybe_unused]] auto& e : fs::directory_iterator(f.parent_path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left beside it

  // A new settings folder is closed to other users.
  fs::path f2 = dir / "fresh" / "config.json";
  ASSERT_TRUE(config::save_config_file(f2, c));
  ASSERT_EQ(::stat(f2.parent_path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);

  // Writing where no folder can be made fails quietly.
  write_raw(dir / "plainfile", "x");
  EXPECT_FALSE(config::save_config_file(dir / "plainfile" / "config.json", c));
  fs::remove_all(dir);
}

TEST(ConfigFile, PathFollowsSettingsFolderVariable) {
  fs::path dir = fresh_dir("env");
  ::setenv("VELMOR_CONFIG_DIR", dir.c_str(), 1);
  EXPECT_EQ(config::config_path(), dir / "config.json");
  Config c;
  c.law_confirmed = true;
  config::save_config(c);  // creates the missing folder
  EXPECT_EQ(config::load_config(), c);
  ::unsetenv("VELMOR_CONFIG_DIR");
  fs::remove_all(dir);
}

TEST(ServiceAddresses, Table) {
  struct Case {
    const char* server;
    const char* custom;
    std::string api, web, ws;
  };
  const std::string prod_api = VELMOR_PROD_API_URL;
  const std::string prod_web = VELMOR_PROD_WEB_URL;
  auto ws_of = [](const std::string& base) {
    if (base.rfind("https://", 0) == 0) return "wss://" + base.substr(8) + "/ws";
    if (base.rfind("http://", 0) == 0) return "ws://" + base.substr(7) + "/ws";
    return base + "/ws";
  };
  const Case cases[] = {
      {"custom", "  http://127.0.0.1:9000//  ", "http://127.0.0.1:9000", prod_web, "ws://127.0.0.1:9000/ws"},
      {"custom", "https://svc.example/api/", "https://svc.example/api", prod_web, "wss://svc.example/api/ws"},
      {"custom", "\xE3\x80\x80host:9000\xC2\xA0", "host:9000", prod_web, "host:9000/ws"},
      {"custom", "HTTP://h", "HTTP://h", prod_web, "HTTP://h/ws"},
      {"custom", "///", "", prod_web, "/ws"},
      {"custom", "  \t ", prod_api, prod_web, ws_of(prod_api)},
      {"local", "http://ignored", "http://localhost:8080", "http://localhost:8080", "ws://localhost:8080/ws"},
      {"Local", "", prod_api, prod_web, ws_of(prod_api)},
      {"prod", "http://ignored", prod_api, prod_web, ws_of(prod_api)},
      {"other", "", prod_api, prod_web, ws_of(prod_api)},
  };
  for (const auto& c : cases) {
    Config cfg;
    cfg.server = c.server;
    cfg.custom_http = c.custom;
    EXPECT_EQ(config::api_base_url(cfg), c.api) << c.server << " " << c.custom;
    EXPECT_EQ(config::web_app_base_url(cfg), c.web) << c.server << " " << c.custom;
    EXPECT_EQ(config::session_ws_url(cfg), c.ws) << c.server << " " << c.custom;
  }
}

TEST(ConfigDefaults, MatchTheRecord) {
  Config d = config::default_config();
  EXPECT_FALSE(d.token);
  EXPECT_FALSE(d.law_confirmed);
  EXPECT_EQ(d.server, config::default_server());
  EXPECT_EQ(d.server, "prod");
  EXPECT_TRUE(d.feedback_toasts);
  EXPECT_EQ(d.table_seats, 6);
  EXPECT_FALSE(d.auto_continue);
  EXPECT_FALSE(d.last_rating_seen);
}

// The rating notice measures only against a rating seen for the same player.
TEST(ConfigRating, TheLastRatingSeenCountsOnlyForItsOwnPlayer) {
  const TokenSave u1{"t", "guest", "u-1", std::nullopt};
  const struct {
    const char* name;
    std::optional<TokenSave> login;
    std::optional<std::string> owner;
    std::optional<double> own;
  } cases[] = {
      {"seen for this player", u1, "u-1", 1520.0},
      {"seen for another player", u1, "u-2", std::nullopt},
      {"seen by an older build, with no owner", u1, std::nullopt, std::nullopt},
      {"a login without a user id", TokenSave{"t", "guest", "", std::nullopt}, std::string(), std::nullopt},
      {"no login", std::nullopt, "u-1", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Config cfg;
    cfg.token = c.login;
    cfg.last_rating_seen = 1520.0;
    cfg.last_rating_user_id = c.owner;
    EXPECT_EQ(config::own_last_rating(cfg), c.own);

    // Remembered, the rating is the stored login's player's (when it has one).
    config::remember_rating(cfg, 1500.0);
    EXPECT_EQ(cfg.last_rating_seen, 1500.0);
    const bool has_id = c.login && !c.login->user_id.empty();
    EXPECT_EQ(cfg.last_rating_user_id, has_id ? std::optional<std::string>(c.login->user_id) : std::nullopt);
    EXPECT_EQ(config::own_last_rating(cfg), has_id ? std::optional<double>(1500.0) : std::nullopt);
  }
}
