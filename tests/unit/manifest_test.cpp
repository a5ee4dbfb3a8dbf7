#include "core/manifest.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "core/assets.h"

#include "fake_platform.h"

namespace shell {
namespace {

namespace fs = std::filesystem;

using TempFolder = fakes::ScratchFolder;

using fakes::make_env;

Manifest with_name(std::string name) {
  Manifest manifest;
  manifest.name = std::move(name);
  return manifest;
}

TEST(DeserializeManifest, ReadsBothFormsAndDefaultsMissingKeys) {
  Manifest full;
  full.name = "Notes";
  full.window_title = " Notes ";
  full.tray_tooltip = "";
  full.default_server = "not an address";
  full.app_path = "app";
  full.data_dir = "My Notes";
  full.accent = {1, 2, 3};
  full.bridge = "";
  full.auth_hosts = {"b", "a", "b", ""};

  Manifest titled_only;
  titled_only.name = "A";
  titled_only.tray_tooltip = "B";

  Manifest edge_accents;
  edge_accents.accent = {0, 0, 255};

  Manifest nul_in_name = with_name(std::string("a\0b", 3));

  struct Case {
    std::string text;
    Manifest expected;
  };
  const Case cases[] = {
      {"{}", Manifest{}},
      {"[]", Manifest{}},
      {" \t\r\n{}\r\n", Manifest{}},
      {R"({"name":"Notes"})", with_name("Notes")},
      {R"(["Notes"])", with_name("Notes")},
      {R"(["A", null, "B"])", titled_only},
      {R"({"tray_tooltip":"B","window_title":null,"name":"A"})", titled_only},
      {R"({"auth_hosts":["b","a","b",""],"bridge":"","accent":[1,2,3],"data_dir":"My Notes",
          "app_path":"app","default_server":"not an address","tray_tooltip":"",
          "window_title":" Notes ","name":"Notes"})",
       full},
      {R"(["Notes"," Notes ","","not an address","app","My Notes",[1,2,3],"",["b","a","b",""]])",
       full},
      {R"({"accent":[0,0,255]})", edge_accents},
      {R"({"accent": [ 0 , 0 , 255 ] })", edge_accents},
      // Escapes are decoded before the name is matched.
      {R"({"\u006eame":"Notes"})", with_name("Notes")},
      {R"({"name":"a\u0000b"})", nul_in_name},
      // Other names are skipped whatever they hold, repeated or not; letter case matters.
      {R"({"Name":"X","name":"Notes","extra":1,"extra":[{"name":"Y"}],"x":{"name":null},
          "y":null,"z":true,"w":-1.5e3,"v":"s"})",
       with_name("Notes")},
      {R"({"name ":"X"})", Manifest{}},
  };
  for (const auto& c : cases) {
    Result<Manifest> read = deserialize_manifest(c.text);
    ASSERT_TRUE(read) << c.text << "\n" << read.error();
    EXPECT_EQ(read.value(), c.expected) << c.text;
  }
}

TEST(DeserializeManifest, KeepsPresentEmptyApartFromAbsent) {
  Result<Manifest> empty = deserialize_manifest(R"({"window_title":"","data_dir":null})");
  ASSERT_TRUE(empty);
  EXPECT_EQ(empty.value().window_title, std::optional<std::string>(""));
  EXPECT_EQ(empty.value().data_dir, std::nullopt);
}

TEST(DeserializeManifest, RejectsTheWholeTextOnAnyFault) {
  const std::string cases[] = {
      // Not one JSON value with only JSON white space around it.
      "",
      " \r\n",
      "{",
      "[",
      R"({"name":"a")",
      R"(["a")",
      "\xEF\xBB\xBF{}",
      "{}\xEF\xBB\xBF",
      "{} {}",
      "{}}",
      "{}x",
      "\f{}",
      "{}\v",
      "\xC2\xA0{}",
      std::string("{}\0", 3),
      std::string("{}\0garbage", 10),
      std::string("{\"name\":\"a\"}\0}", 14),
      // Comments and trailing commas, also inside skipped values.
      "{} // note",
      "/* note */ {}",
      "{\"name\":\"a\" # note\n}",
      R"({"name":"a",})",
      R"(["a",])",
      R"({"x":[1,2,]})",
      R"({"x":{"a":1,}})",
      // Malformed skipped values.
      R"({"x":tru})",
      R"({"x":[1,}})",
      R"({"x":01})",
      R"({"x":'a'})",
      // Text keys.
      R"({"name":null})",
      R"({"name":1})",
      R"({"name":["a"]})",
      R"({"bridge":{}})",
      R"({"default_server":true})",
      R"([null])",
      // Optional text keys.
      R"({"window_title":1})",
      R"({"data_dir":false})",
      R"({"tray_tooltip":[]})",
      // Accent.
      R"({"accent":[109,94,252.0]})",
      R"({"accent":[109,94]})",
      R"({"accent":[109,94,252,1]})",
      R"({"accent":[]})",
      R"({"accent":[256,0,0]})",
      R"({"accent":[-1,0,0]})",
      R"({"accent":[-0,0,0]})",
      R"({"accent":[1e2,0,0]})",
      R"({"accent":[0,0,1E0]})",
      R"({"accent":[18446744073709551616,0,0]})",
      R"({"accent":["1",2,3]})",
      R"({"accent":[null,2,3]})",
      R"({"accent":[[1],2,3]})",
      R"({"accent":"#6d5efc"})",
      R"({"accent":null})",
      R"({"accent":{}})",
      // Sign-in hosts.
      R"({"auth_hosts":null})",
      R"({"auth_hosts":"a"})",
      R"({"auth_hosts":["a",null]})",
      R"({"auth_hosts":["a",1]})",
      R"({"auth_hosts":[["a"]]})",
      R"({"auth_hosts":[{}]})",
      // A key twice, also after null; also far apart.
      R"({"name":"a","name":"b"})",
      R"({"window_title":null,"window_title":"b"})",
      R"({"accent":[1,2,3],"x":0,"accent":[1,2,3]})",
      // Positional form of ten values.
      R"(["a",null,null,"s","/",null,[1,2,3],"b",[],"extra"])",
      R"(["a",null,null,"s","/",null,[1,2,3],"b",[],null])",
      // Top level of another kind.
      R"("name")",
      "1",
      "true",
      "false",
      "null",
      // Not UTF-8.
      "{\"name\":\"\xCF\xF0\xE8\xE2\xE5\xF2\"}",
      "{\"x\":\"\xC0\xAF\"}",
      "{\"name\":\"\xED\xA0\x80\"}",
  };
  for (const auto& text : cases) {
    EXPECT_FALSE(deserialize_manifest(text)) << text;
  }
}

TEST(DeserializeManifest, ErrorsNameALineAndColumn) {
  Result<Manifest> read = deserialize_manifest("{\n  \"name\": null\n}");
  ASSERT_FALSE(read);
  EXPECT_NE(read.error().find("line 2"), std::string::npos) << read.error();
  EXPECT_NE(read.error().find("column"), std::string::npos) << read.error();
}

TEST(DeserializeManifest, SkipsValuesNestedAtAnyDepth) {
  const size_t depth = 200000;
  std::string arrays =
      R"({"deep":)" + std::string(depth, '[') + std::string(depth, ']') + R"(,"name":"Notes"})";
  Result<Manifest> read = deserialize_manifest(arrays);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read.value().name, "Notes");

  std::string objects = R"({"deep":)";
  for (size_t i = 0; i < depth; ++i)
    objects += R"({"a":)";
  objects += "0" + std::string(depth, '}') + "}";
  EXPECT_TRUE(deserialize_manifest(objects));

  // Unclosed nesting is refused without exhausting the stack.
  EXPECT_FALSE(deserialize_manifest(R"({"deep":)" + std::string(depth, '[')));
  EXPECT_FALSE(deserialize_manifest(std::string(depth, '[')));
  EXPECT_FALSE(deserialize_manifest(std::string(depth, '{')));
}

TEST(IdentifyManifestKey, MatchesTheNineKeysByteForByte) {
  const char* keys[] = {"name",     "window_title", "tray_tooltip", "default_server", "app_path",
                        "data_dir", "accent",       "bridge",       "auth_hosts"};
  for (int field = 0; field < 9; ++field) {
    EXPECT_EQ(identify_manifest_key(keys[field]), field) << keys[field];
  }
  for (const char* other : {"", "Name", "NAME", " name", "name ", "name\n", "names", "accents"}) {
    EXPECT_EQ(identify_manifest_key(other), std::nullopt) << other;
  }
  EXPECT_EQ(identify_manifest_key(std::string_view("name\0", 5)), std::nullopt);
}

TEST(ManifestDefaults, MatchTheDefaultsRecord) {
  const Manifest defaults;
  EXPECT_EQ(manifest_default_name(), "Velmora App");
  EXPECT_EQ(manifest_default_server(), "http://127.0.0.1:3000");
  EXPECT_EQ(manifest_default_app_path(), "/");
  EXPECT_EQ(manifest_default_bridge(), "VelmoraAppDesktop");
  EXPECT_EQ(defaults.name, manifest_default_name());
  EXPECT_EQ(defaults.default_server, manifest_default_server());
  EXPECT_EQ(defaults.app_path, manifest_default_app_path());
  EXPECT_EQ(defaults.bridge, manifest_default_bridge());
  EXPECT_EQ(defaults.window_title, std::nullopt);
  EXPECT_EQ(defaults.tray_tooltip, std::nullopt);
  EXPECT_EQ(defaults.data_dir, std::nullopt);
  EXPECT_EQ(defaults.accent, (std::array<std::uint8_t, 3>{255, 122, 26}));
  EXPECT_TRUE(defaults.auth_hosts.empty());
}

TEST(BuiltinManifest, ReadsWithItsBrandingValues) {
  Result<Manifest> builtin = deserialize_manifest(builtin_manifest_text());
  ASSERT_TRUE(builtin) << builtin.error();
  const Manifest& manifest = builtin.value();
  EXPECT_EQ(manifest.name, "Tavrin");
  EXPECT_EQ(manifest.window_title, std::optional<std::string>("Tavrin — заметки"));
  EXPECT_EQ(manifest.tray_tooltip, std::optional<std::string>("Tavrin"));
  EXPECT_EQ(manifest.data_dir, std::optional<std::string>("Tavrin"));
  EXPECT_EQ(manifest.accent, (std::array<std::uint8_t, 3>{109, 94, 252}));
  EXPECT_EQ(manifest.bridge, "TavrinDesktop");
  EXPECT_EQ(manifest.default_server.rfind("https://", 0), 0u) << manifest.default_server;
  EXPECT_EQ(manifest.app_path.rfind("/", 0), 0u) << manifest.app_path;
  EXPECT_EQ(manifest.auth_hosts.size(), 4u);
}

TEST(LoadManifestFile, ReadsOnlyReadableUtf8Manifests) {
  TempFolder folder;
  EXPECT_EQ(load_manifest_file(folder.write("good.json", R"({"name":"Notes"})")),
            with_name("Notes"));
  EXPECT_EQ(load_manifest_file(folder.write("crlf.json", "{\"name\":\"Notes\"}\r\n")),
            with_name("Notes"));
  EXPECT_EQ(load_manifest_file((folder.fs_path() / "missing.json").string()), std::nullopt);
  EXPECT_EQ(load_manifest_file(folder.path()), std::nullopt);
  EXPECT_EQ(load_manifest_file(""), std::nullopt);
  EXPECT_EQ(load_manifest_file(folder.write("bom.json", "\xEF\xBB\xBF{}")), std::nullopt);
  // Windows-1251 text: not UTF-8.
  EXPECT_EQ(load_manifest_file(folder.write("legacy.json", "{\"name\":\"\xC7\xE0\xEC\"}")),
            std::nullopt);
  EXPECT_EQ(load_manifest_file(folder.write("empty.json", "")), std::nullopt);
}

TEST(LoadManifestFile, DoesNotWaitOnAPipeWithoutWriter) {
  TempFolder folder;
  const std::string fifo = (folder.fs_path() / "app.json").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(load_manifest_file(fifo), std::nullopt);
}

TEST(LoadManifestFile, ReadsALargeFile) {
  TempFolder folder;
  std::string text = R"({"padding":")" + std::string(1 << 20, 'x') + R"(","name":"Notes"})";
  EXPECT_EQ(load_manifest_file(folder.write("large.json", text)), with_name("Notes"));
}

TEST(ResolveManifest, TakesTheFirstSourceThatReads) {
  TempFolder folder;
  const std::string executable = (folder.fs_path() / "bin" / "velmora").string();
  fs::create_directories(folder.fs_path() / "bin");
  const std::string from_variable = folder.write("chosen.json", R"({"name":"From variable"})");
  const std::string invalid = folder.write("invalid.json", R"({"name":"Half","accent":null})");
  const Manifest builtin = deserialize_manifest(builtin_manifest_text()).value();

  // No app.json yet: the built-in manifest.
  EXPECT_EQ(resolve_manifest(make_env({}, executable)), builtin);
  EXPECT_EQ(resolve_manifest(make_env({}, std::nullopt)), builtin);
  EXPECT_EQ(resolve_manifest(make_env({{"APP_DESKTOP_MANIFEST", invalid}}, executable)), builtin);

  // An app.json holding {} is the defaults record, not the built-in values.
  folder.write("bin/app.json", "{}");
  EXPECT_EQ(resolve_manifest(make_env({}, executable)), Manifest{});

  folder.write("bin/app.json", R"({"name":"Beside"})");
  EXPECT_EQ(resolve_manifest(make_env({}, executable)), with_name("Beside"));
  EXPECT_EQ(resolve_manifest(make_env({{"APP_DESKTOP_MANIFEST", from_variable}}, executable)),
            with_name("From variable"));
  for (std::string unusable :
       {std::string(), invalid, folder.path(), (folder.fs_path() / "missing.json").string()}) {
    EXPECT_EQ(resolve_manifest(make_env({{"APP_DESKTOP_MANIFEST", unusable}}, executable)),
              with_name("Beside"))
        << unusable;
  }

  // A manifest that fails half-way is never merged with anything.
  folder.write("bin/app.json", R"({"name":"Half","accent":[1,2]})");
  EXPECT_EQ(resolve_manifest(make_env({}, executable)), builtin);
}

}  // namespace
}  // namespace shell
