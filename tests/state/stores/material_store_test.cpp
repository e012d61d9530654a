// Oracles: Python's json module reads materials.json back and coreutils' sha256sum gives the
// derived uids.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "base/json_parse.h"
#include "state/settings/settings_steps.h"
#include "state/stores/store_test_folder.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"
#include "ui/widgets/windows.h"

namespace torlen {
namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

// The uid is left at Material's default, so a load has to derive one from the name unless the test
// sets "uid" on the returned element.
Json materialElement(std::string name, double modified = 0) {
  Material material;
  material.name = std::move(name);
  material.modified = modified;
  return materialToStore(material);
}

TEST(MaterialStore, NoFileGivesTheBuiltInMaterialsWithUidsOfTheirLowerCasedNames) {
  test::StoreTestFolder folder;
  AppState& app = *folder.app;
  loadMaterials(app);
  const std::vector<MaterialPtr> builtins = defaultMaterials();
  ASSERT_EQ(app.materials.size(), builtins.size());
  std::string identities, uids;
  for (std::size_t i = 0; i < builtins.size(); ++i) {
    EXPECT_EQ(app.materials[i]->name, builtins[i]->name);
    // One identity per line, because the shell loop below hashes line by line and prints its uids
    // in the same order.
    identities += lowerNameKey(builtins[i]->name) + "\n";
    uids += app.materials[i]->uid + "\n";
  }
  const fs::path identityFile = folder.home / "identities.txt";
  test::writeFile(identityFile, Bytes(identities.begin(), identities.end()));
  // Each uid is the first 32 hex digits of the SHA-256 of "torlen-item|material|" and the
  // lower-cased name. printf adds no newline, which would change the hash, and read -r with an
  // empty IFS keeps backslashes and outer blanks.
  EXPECT_EQ(test::runOrFail("while IFS= read -r id; do printf 'torlen-item|material|%s' \"$id\" | "
                            "sha256sum | cut -c1-32; done < " +
                            test::shellQuote(identityFile.string())),
            uids);
  // Loading the materials writes nothing, unlike a first load of the tools, which saves at once.
  EXPECT_FALSE(fs::exists(folder.storePath("materials.json")));

  // The first save writes every material: materialToJson's keys, then "uid" and "modified".
  saveMaterials(app);
  // The type name is printed because an unset stamp must still be written as a floating-point
  // number: Python would read a plain 0 as int.
  const std::string listing = test::runOrFail(
      std::string(test::kSystemPython) +
      " -c 'import json, sys\n"
      "for m in json.load(open(sys.argv[1], encoding=\"utf-8\")):\n"
      "  print(\",\".join(m.keys()), m[\"uid\"], type(m[\"modified\"]).__name__)' " +
      test::shellQuote(folder.storePath("materials.json").string()));
  std::string expected;
  for (const MaterialPtr& material : app.materials) {
    const Json element = materialToJson(*material);
    for (const auto& [key, value] : element.items()) expected += key + ",";
    expected += "uid,modified " + material->uid + " float\n";
  }
  EXPECT_EQ(listing, expected);
}

TEST(MaterialStore, ReadsUidsAndStampsKeepingOnlyWhatIsSound) {
  test::StoreTestFolder folder;
  AppState& app = *folder.app;
  // A stamp of the wrong type is not converted: the text "1700000000" loads as 0, and the entry
  // itself is kept.
  Json stringStamp = materialElement("Walnut");
  stringStamp["modified"] = "1700000000";
  const std::string kept(32, 'b');
  Json withUid = materialElement("Cherry", 1700000000.5);
  withUid["uid"] = kept;
  // Cherry appears twice. The first brings its own uid, so the uid derived from "cherry" is still
  // free for the fifth entry.
  folder.writeStoreText(
      "materials.json",
      settingsFileText(Json::array({stringStamp, withUid, materialElement("pine"),
                                    materialElement("PINE"), materialElement("Cherry")})));
  loadMaterials(app);
  ASSERT_EQ(app.materials.size(), 5u);
  EXPECT_EQ(app.materials[0]->modified, 0);
  EXPECT_EQ(app.materials[1]->modified, 1700000000.5);
  EXPECT_EQ(app.materials[1]->uid, kept);
  // Names that differ only in case share an identity: the second gets a random uid.
  EXPECT_EQ(app.materials[2]->uid, itemUid("material", "pine"));
  EXPECT_NE(app.materials[3]->uid, app.materials[2]->uid);
  EXPECT_EQ(app.materials[4]->uid, itemUid("material", "cherry"));
  EXPECT_FALSE(app.messageBox.window->open);

  // Deep copies, since copying the vector would share the Material objects and the comparison
  // below would see the new stamps on both sides.
  const std::vector<MaterialPtr> before = [&] {
    std::vector<MaterialPtr> copies;
    for (const MaterialPtr& m : app.materials) copies.push_back(std::make_shared<Material>(*m));
    return copies;
  }();
  app.materials[1]->price = 42;
  app.materials[1]->priceBy = puPerSheet;
  using namespace std::chrono;
  // Taken before the save, so a stamp set by it cannot be earlier.
  const double start = duration<double>(system_clock::now().time_since_epoch()).count();
  saveMaterials(app);
  // Only the repriced entry gets a new stamp. Entry 4 has the same name but unchanged content, so
  // it keeps 0.
  for (std::size_t i = 0; i < app.materials.size(); ++i) {
    if (i == 1)
      EXPECT_GE(app.materials[i]->modified, start);
    else
      EXPECT_EQ(app.materials[i]->modified, before[i]->modified) << i;
  }
  EXPECT_EQ(parseJson(folder.storeText("materials.json"))[1]["price"], 42.0);
}

// An empty array is sound JSON, so the built-in set comes back without the message that a damaged
// file causes.
TEST(MaterialStore, AnEmptyListGivesTheBuiltInMaterials) {
  test::StoreTestFolder folder;
  folder.writeStoreText("materials.json", "[]");
  loadMaterials(*folder.app);
  EXPECT_EQ(folder.app->materials.size(), defaultMaterials().size());
  EXPECT_FALSE(folder.app->messageBox.window->open);
}

}  // namespace
}  // namespace torlen
