// The SPDX list cache against a real HTTP server on 127.0.0.1: where the
// cache lives, what each cache state leads to, and that every failed
// download leaves the cached lists as they were.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "license/spdx_cache.h"
#include "support/scoped_env.h"
#include "support/spdx_seed.h"
#include "support/http_server.h"
#include "util/errors.h"
#include "util/fs.h"

namespace tessaloom::license {
namespace {

using testing::FixtureExceptions;
using testing::FixtureLicenses;
using testing::Names;
using testing::ReadFile;
using testing::WriteFile;

using NameList = std::vector<std::string>;
const NameList kBothLists = {"exceptions.json", "licenses.json"};

const std::string kOldLicenses = R"({"licenses":[{"licenseId":"Old-License"}]})";
const std::string kOldExceptions = R"({"exceptions":[{"licenseExceptionId":"Old-Exception"}]})";

mode_t currentUmask() {
  mode_t m = ::umask(0);
  ::umask(m);
  return m;
}

TEST(SPDXCache, DirTable) {
  struct DirCase {
    std::optional<std::string> xdg, home;
    std::string want;
  };
  const std::vector<DirCase> cases = {
      {"/x/cfg/", "/home/u", "/x/cfg/tessaloom/spdx"},
      {"/x//cfg", std::nullopt, "/x/cfg/tessaloom/spdx"},
      {"rel/cfg", "/home/u", "rel/cfg/tessaloom/spdx"},
      {"", "/home/u/", "/home/u/.config/tessaloom/spdx"},
      {std::nullopt, "/home/u", "/home/u/.config/tessaloom/spdx"},
      {"", std::nullopt, ".config/tessaloom/spdx"},
      {std::nullopt, "", ".config/tessaloom/spdx"},
  };
  for (const DirCase& c : cases) {
    testing::ScopedEnv env;
    env.Set("XDG_CONFIG_HOME", c.xdg);
    env.Set("HOME", c.home);
    EXPECT_EQ(spdxDir(), c.want) << c.xdg.value_or("(unset)") << " " << c.home.value_or("(unset)");
  }
}

// A fresh configuration home and a server serving the published lists at
// /licenses.json and /exceptions.json, with the list addresses pointed at it.
class CacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    env.Set("XDG_CONFIG_HOME", home.path());
    env.Set("TESSALOOM_SPDX_LICENSES_URL", server.URL("/licenses.json"));
    env.Set("TESSALOOM_SPDX_EXCEPTIONS_URL", server.URL("/exceptions.json"));
    server.Serve("/licenses.json", FixtureLicenses(), 200, "application/json");
    server.Serve("/exceptions.json", FixtureExceptions(), 200, "application/json");
  }
  std::string dir() const { return home.path() + "/tessaloom/spdx"; }
  std::string licenses() const { return dir() + "/licenses.json"; }
  std::string exceptions() const { return dir() + "/exceptions.json"; }
  void seed(const std::string& l, const std::string& e) {
    ASSERT_EQ(util::MkdirAll(dir(), 0755), std::nullopt);
    WriteFile(licenses(), l);
    WriteFile(exceptions(), e);
  }
  int hits() const { return server.Hits("/licenses.json") + server.Hits("/exceptions.json"); }

  testing::TempDir home;
  testing::HttpServer server;
  testing::ScopedEnv env;
};

TEST_F(CacheTest, FirstLoadCreatesAndDownloadsBoth) {
  util::Result<SPDXList> list = LoadSPDXList();
  ASSERT_TRUE(list.ok()) << list.error();
  EXPECT_TRUE(list->Licenses.count("MIT"));
  EXPECT_TRUE(list->Exceptions.count("Classpath-exception-2.0"));
  EXPECT_EQ(ReadFile(licenses()), FixtureLicenses());
  EXPECT_EQ(ReadFile(exceptions()), FixtureExceptions());
  const mode_t mask = currentUmask();
  EXPECT_EQ(testing::ModeOf(dir()), static_cast<int>(0755 & ~mask));
  EXPECT_EQ(testing::ModeOf(licenses()), static_cast<int>(0666 & ~mask));
  EXPECT_EQ(testing::ModeOf(exceptions()), static_cast<int>(0666 & ~mask));
  EXPECT_EQ(Names(dir()), kBothLists) << "no temporary file is left";
  // The next load reads the files and leaves the network alone.
  ASSERT_TRUE(LoadSPDXList().ok());
  EXPECT_EQ(server.Hits("/licenses.json"), 1);
  EXPECT_EQ(server.Hits("/exceptions.json"), 1);
}

TEST_F(CacheTest, OneMissingFileDownloadsBoth) {
  seed(kOldLicenses, kOldExceptions);
  ASSERT_EQ(::unlink(exceptions().c_str()), 0);
  ASSERT_TRUE(LoadSPDXList().ok());
  EXPECT_EQ(hits(), 2);
  EXPECT_EQ(ReadFile(licenses()), FixtureLicenses());
}

TEST_F(CacheTest, PresentFilesAreUsedWhateverTheyHold) {
  seed(kOldLicenses, kOldExceptions);
  WriteFile(licenses() + ".tmp", "leftover");
  util::Result<SPDXList> list = LoadSPDXList();
  ASSERT_TRUE(list.ok());
  EXPECT_EQ(list->Licenses, (std::unordered_set<std::string>{"Old-License"}));
  EXPECT_EQ(hits(), 0);

  // An empty file counts as present and fails every load, without a download.
  WriteFile(licenses(), "");
  for (int i = 0; i < 2; ++i) {
    try {
      LoadSPDXList();
      ADD_FAILURE() << "an empty licence file was accepted";
    } catch (const util::Fatal& e) {
      EXPECT_EQ(std::string(e.what()), licenses() +
                                          ": parse error at line 1, column 1: syntax error while parsing value - "
                                          "unexpected end of input; expected '[', '{', or a literal");
    }
  }
  EXPECT_EQ(hits(), 0);
  // An update replaces both. A file at the temporary name of earlier versions
  // is neither used nor touched: each download makes a new one of its own.
  EXPECT_EQ(UpdateSPDXData(), std::nullopt);
  EXPECT_EQ(ReadFile(licenses()), FixtureLicenses());
  EXPECT_EQ(ReadFile(exceptions()), FixtureExceptions());
  EXPECT_EQ(ReadFile(licenses() + ".tmp"), "leftover");
  EXPECT_EQ(Names(dir()), (NameList{"exceptions.json", "licenses.json", "licenses.json.tmp"}));
}

// A symbolic link planted where the temporary file used to be written
// ("<dest>.tmp", opened with O_TRUNC and without O_EXCL) must not be written
// through, by a good download nor by a rejected one.
TEST_F(CacheTest, PlantedLinkAtTheOldTemporaryNameIsNotWrittenThrough) {
  testing::TempDir elsewhere;
  const std::string victim = elsewhere / "victim";
  WriteFile(victim, "precious");
  seed(kOldLicenses, kOldExceptions);
  ASSERT_EQ(::symlink(victim.c_str(), (licenses() + ".tmp").c_str()), 0);
  ASSERT_EQ(::symlink(victim.c_str(), (exceptions() + ".tmp").c_str()), 0);
  const NameList withLinks = {"exceptions.json", "exceptions.json.tmp", "licenses.json", "licenses.json.tmp"};

  server.Serve("/licenses.json", "<html>portal</html>", 200, "text/html");
  EXPECT_TRUE(UpdateSPDXData().has_value());
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_EQ(ReadFile(licenses()), kOldLicenses);
  EXPECT_EQ(Names(dir()), withLinks);

  server.Serve("/licenses.json", FixtureLicenses(), 200, "application/json");
  EXPECT_EQ(UpdateSPDXData(), std::nullopt);
  EXPECT_EQ(ReadFile(victim), "precious");
  EXPECT_EQ(ReadFile(licenses()), FixtureLicenses());
  EXPECT_EQ(ReadFile(exceptions()), FixtureExceptions());
  EXPECT_EQ(Names(dir()), withLinks) << "the links stay links; no temporary file is left";
  struct stat st;
  ASSERT_EQ(::lstat((licenses() + ".tmp").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
}

TEST_F(CacheTest, UnreadableCacheFileIsFatal) {
  seed(kOldLicenses, kOldExceptions);
  ASSERT_EQ(::unlink(exceptions().c_str()), 0);
  ASSERT_EQ(::mkdir(exceptions().c_str(), 0755), 0);  // present, but no file
  try {
    LoadSPDXList();
    ADD_FAILURE() << "a directory was read as a list";
  } catch (const util::Fatal& e) {
    EXPECT_EQ(std::string(e.what()), "read " + exceptions() + ": is a directory");
  }
}

TEST_F(CacheTest, DirectoryThatCannotBeMadeIsReturned) {
  WriteFile(home / "tessaloom", "a file in the way");
  util::Result<SPDXList> list = LoadSPDXList();
  ASSERT_FALSE(list.ok());
  EXPECT_EQ(list.error(), "mkdir " + home.path() + "/tessaloom: not a directory");
}

// Each failure leaves both cached files as they were (the exception list
// failing after a good licence list leaves the new licence list), and no
// temporary file beside them, whether the body was written or not.
TEST_F(CacheTest, DownloadFailureTable) {
  struct FailCase {
    std::string name;
    std::function<void(testing::HttpServer&)> arrange;
    std::string wantError;  // exact; "Get" means: starts with Get "<licences address>":
    bool licensesReplaced = false;
  };
  const std::string lURL = server.URL("/licenses.json");
  const std::string eURL = server.URL("/exceptions.json");
  const std::vector<FailCase> cases = {
      {"404", [](auto& s) { s.Serve("/licenses.json", "gone", 404); }, "failed to fetch " + lURL},
      {"304", [](auto& s) { s.Serve("/licenses.json", "", 304); }, "failed to fetch " + lURL},
      {"redirect to 404", [](auto& s) { s.Redirect("/licenses.json", "/nowhere"); }, "failed to fetch " + lURL},
      {"redirect loop", [](auto& s) { s.Redirect("/licenses.json", "/licenses.json"); }, "Get"},
      {"cut off", [](auto& s) { s.CutOff("/licenses.json", FixtureLicenses().substr(0, 5000), 9000); }, "Get"},
      {"captive portal page",
       [](auto& s) { s.Serve("/licenses.json", "<!DOCTYPE html><title>Log in</title>", 200, "text/html"); },
       "invalid SPDX list from " + lURL +
           ": parse error at line 1, column 1: syntax error while parsing value - invalid literal; last read: '<'"},
      {"JSON without the list", [](auto& s) { s.Serve("/licenses.json", R"({"licenses":null})"); },
       "invalid SPDX list from " + lURL + ": no \"licenses\" array"},
      {"list of the wrong kind", [](auto& s) { s.Serve("/licenses.json", FixtureExceptions()); },
       "invalid SPDX list from " + lURL + ": no \"licenses\" array"},
      {"exceptions 404", [](auto& s) { s.Serve("/exceptions.json", "", 404); }, "failed to fetch " + eURL, true},
  };
  for (const FailCase& c : cases) {
    SCOPED_TRACE(c.name);
    testing::HttpServer s;
    env.Set("TESSALOOM_SPDX_LICENSES_URL", s.URL("/licenses.json"));
    env.Set("TESSALOOM_SPDX_EXCEPTIONS_URL", s.URL("/exceptions.json"));
    s.Serve("/licenses.json", FixtureLicenses());
    s.Serve("/exceptions.json", FixtureExceptions());
    c.arrange(s);
    seed(kOldLicenses, kOldExceptions);

    util::Error err = UpdateSPDXData();
    ASSERT_TRUE(err.has_value());
    std::string want = c.wantError;
    // Each case has its own server: put its address in place of the fixture's.
    for (const auto& [from, to] : {std::pair{lURL, s.URL("/licenses.json")}, {eURL, s.URL("/exceptions.json")}}) {
      if (size_t at = want.find(from); at != std::string::npos) want.replace(at, from.size(), to);
    }
    if (want == "Get") {
      EXPECT_EQ(err->rfind("Get \"" + s.URL("/licenses.json") + "\": ", 0), 0u) << *err;
    } else {
      EXPECT_EQ(*err, want);
    }
    EXPECT_EQ(ReadFile(licenses()), c.licensesReplaced ? FixtureLicenses() : kOldLicenses);
    EXPECT_EQ(ReadFile(exceptions()), kOldExceptions);
    EXPECT_EQ(Names(dir()), kBothLists);
  }
}

TEST_F(CacheTest, RedirectIsFollowed) {
  server.Redirect("/licenses.json", "/moved/licenses.json", 301);
  server.Serve("/moved/licenses.json", FixtureLicenses());
  EXPECT_EQ(UpdateSPDXData(), std::nullopt);
  EXPECT_EQ(ReadFile(licenses()), FixtureLicenses());
}

TEST_F(CacheTest, NoServerListeningIsReported) {
  std::string address;
  {
    testing::HttpServer gone;
    address = gone.URL("/licenses.json");
  }
  env.Set("TESSALOOM_SPDX_LICENSES_URL", address);
  util::Error err = UpdateSPDXData();
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->rfind("Get \"" + address + "\": ", 0), 0u) << *err;
  EXPECT_FALSE(util::FileExists(licenses()));
}

TEST_F(CacheTest, SlowButMovingBodyCompletesAndStalledBodyIsAborted) {
  net::ClientSettings settings = spdxClientSettings();
  settings.stallSeconds = 1;
  const std::string body = R"({"licenses":[{"licenseId":"Slow-1.0"}]})";
  // About 1.5 s in all, longer than the stall bound, but never idle for long.
  server.Slow("/slow", body, 4, 150);
  ASSERT_EQ(util::MkdirAll(dir(), 0755), std::nullopt);
  EXPECT_EQ(download(server.URL("/slow"), licenses(), kLicenseShape, settings), std::nullopt);
  EXPECT_EQ(ReadFile(licenses()), body);

  server.Slow("/stalled", kOldLicenses, kOldLicenses.size() / 2, 3000);
  util::Error err = download(server.URL("/stalled"), licenses(), kLicenseShape, settings);
  ASSERT_TRUE(err.has_value());
  EXPECT_EQ(err->rfind("Get \"" + server.URL("/stalled") + "\": ", 0), 0u) << *err;
  EXPECT_EQ(ReadFile(licenses()), body);
  EXPECT_EQ(Names(dir()), NameList{"licenses.json"}) << "the partial body is not left behind";
}

// A server that never stops sending, or sends a byte now and then, is cut
// off at the size or the time limit; the cached list stays as it was and no
// partial file is left.
TEST_F(CacheTest, EndlessAndDrippingBodiesAreCutOff) {
  EXPECT_EQ(spdxClientSettings().maxBodyBytes, 32ull << 20);
  EXPECT_EQ(spdxClientSettings().totalTimeoutSeconds, 120);
  server.Endless("/endless", std::string(64 * 1024, ' '));
  server.Slow("/dripping", std::string(1000, ' '), 1, 100);  // under the stall bound
  net::ClientSettings quick = spdxClientSettings();
  quick.totalTimeoutSeconds = 1;
  struct Case {
    std::string path;
    net::ClientSettings settings;
    std::string error;  // exact, or only the start when it ends in ": "
  } cases[] = {
      {"/endless", spdxClientSettings(), "Get \"" + server.URL("/endless") + "\": body larger than 32 MiB"},
      {"/dripping", quick, "Get \"" + server.URL("/dripping") + "\": "},
  };
  seed(kOldLicenses, kOldExceptions);
  for (const Case& c : cases) {
    util::Error err = download(server.URL(c.path), licenses(), kLicenseShape, c.settings);
    ASSERT_TRUE(err.has_value()) << c.path;
    if (c.error.back() == ' ') {
      EXPECT_EQ(err->rfind(c.error, 0), 0u) << *err;
    } else {
      EXPECT_EQ(*err, c.error);
    }
    EXPECT_EQ(ReadFile(licenses()), kOldLicenses) << c.path;
    EXPECT_EQ(Names(dir()), kBothLists) << c.path << ": no partial file";
  }
}

}  // namespace
}  // namespace tessaloom::license
