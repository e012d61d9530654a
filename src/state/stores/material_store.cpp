/*
 * Loads the material list from its JSON file and writes it back, moving a material's modified time
 * only when its content changed. Loading remembers a fingerprint under each uid, and saving
 * compares against it, so uids have to be made unique before either step. The file's text is kept
 * as well, which lets a save with nothing new skip the write.
 */
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/errors.h"
#include "state/app/app.h"
#include "state/app_state.h"
#include "state/settings/settings_steps.h"
#include "state/stores/stores.h"
#include "state/stores/stores_steps.h"

namespace torlen {

namespace fs = std::filesystem;

namespace {

using Json = nlohmann::ordered_json;

constexpr std::string_view kMaterialKind = "material";
constexpr std::string_view kMaterialsFile = "materials.json";

std::string materialIdentity(const Material& material) { return lowerNameKey(material.name); }

}  // namespace

MaterialPtr materialFromStore(const Json& element, std::size_t index) {
  if (!element.is_object())
    throw ValueError("entry " + std::to_string(index + 1) + " of the list is not a JSON object");
  MaterialPtr material = materialFromJson(element);
  const auto uid = element.find("uid");
  // A missing or non-string uid becomes empty here; ensureUids runs over the whole list later.
  material->uid =
      uid != element.end() && uid->is_string() ? uid->get<std::string>() : std::string();
  const auto modified = element.find("modified");
  material->modified =
      modified != element.end() && modified->is_number() ? modified->get<double>() : 0.0;
  return material;
}

Json materialToStore(const Material& material) {
  Json element = materialToJson(material);
  element["uid"] = material.uid;
  element["modified"] = material.modified;
  return element;
}

// Built without the uid and modified that materialToStore adds, so a new stamp does not itself
// count as a change.
std::string materialFingerprint(const Material& material) {
  return compactJsonText(materialToJson(material));
}

void stampMaterialChanges(std::vector<MaterialPtr>& materials, double now) {
  ensureUids(materials, kMaterialKind, materialIdentity);
  for (const MaterialPtr& material : materials)
    stampItem(kMaterialKind, material->uid, materialFingerprint(*material), material->modified,
              now);
}

void loadMaterials(AppState& app) {
  app.materials.clear();
  if (!app.settingsDir.empty()) {
    const fs::path path = fs::path(app.settingsDir) / kMaterialsFile;
    Json elements;
    StoreFileRead read = readStoreFile(path, elements);
    // After a failed read this text is empty, which never equals a finished one, since even an
    // empty list gives "[]".
    app.storeFiles.materialsWritten = std::move(read.text);
    if (read.exists && read.failure.empty()) {
      try {
        for (std::size_t i = 0; i < elements.size(); ++i)
          app.materials.push_back(materialFromStore(elements[i], i));
      } catch (const ValueError& e) {
        read.failure = e.what();  // the materials before the entry stay
      }
    }
    if (!read.failure.empty())
      setAsideStoreFile(app, path, "Material Database", read.failure,
                        app.storeFiles.materialsSaveOff);
  }
  // The built-in materials made here are new: they take their time at their first save.
  const bool builtIn = app.materials.empty();
  // Also reached when the file holds an empty array or its first entry is bad.
  if (builtIn) app.materials = defaultMaterials();
  ensureUids(app.materials, kMaterialKind, materialIdentity);
  if (!builtIn)
    for (const MaterialPtr& material : app.materials)
      rememberItemHash(kMaterialKind, material->uid, materialFingerprint(*material));
}

void saveMaterials(AppState& app) {
  // With saving off, the unreadable file is still in its place and a write would replace it.
  if (app.storeFiles.materialsSaveOff || app.settingsDir.empty()) return;
  const double now = storeEpochSeconds();
  ensureUids(app.materials, kMaterialKind, materialIdentity);
  StoreFileText text;
  for (const MaterialPtr& material : app.materials) {
    std::string compact = materialFingerprint(*material);
    // Stamping comes before the text is built, because withStoreKeys writes the modified time, and
    // before compact is moved away.
    stampItem(kMaterialKind, material->uid, compact, material->modified, now);
    text.add(withStoreKeys(std::move(compact), material->uid, material->modified));
  }
  writeStoreFile(app, kMaterialsFile, "the material library", text.finish(),
                 app.storeFiles.materialsWritten);
}

}  // namespace torlen
