// GNOME's privacy settings through GSettings, looked up first: a missing schema would abort.
#include "platform/posix/recent/DesktopPrivacy.h"

#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/posix/recent/GioFunctions.h"

namespace velmora::platform::posix {

namespace {

constexpr char kSchema[] = "org.gnome.desktop.privacy";
constexpr char kRemember[] = "remember-recent-files";
constexpr char kMaxAge[] = "recent-files-max-age";

bool HasKeyOfType(const GioFunctions& gio, GSettingsSchema* schema, const char* key,
                  const GVariantType* type) {
  if (!gio.settingsSchemaHasKey(schema, key)) return false;
  GSettingsSchemaKey* entry = gio.settingsSchemaGetKey(schema, key);
  const bool same = g_variant_type_equal(gio.settingsSchemaKeyGetValueType(entry), type);
  gio.settingsSchemaKeyUnref(entry);
  return same;
}

// The desktop's default settings backend (dconf) watches its keys over the session bus, and
// GDBus, finding none, would start one (dbus-launch). Without a session bus no desktop session
// is there to ask: then its settings are not read. A backend the environment names is asked.
bool SettingsReachable() {
  const char* backend = std::getenv("GSETTINGS_BACKEND");
  if (backend != nullptr && *backend != '\0') return true;
  struct stat info {};
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address != nullptr && *address != '\0') {
    const std::string text = address;
    const std::string prefix = "unix:path=";
    if (text.rfind(prefix, 0) != 0) return true;
    const std::string path = text.substr(prefix.size(), text.find_first_of(",;") - prefix.size());
    return stat(path.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
  }
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (runtime == nullptr || *runtime != '/') return false;
  const std::string bus = std::string(runtime) + "/bus";
  return stat(bus.c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

}  // namespace

DesktopPrivacy ReadDesktopPrivacy() {
  DesktopPrivacy privacy;
  if (!SettingsReachable()) return privacy;
  const GioFunctions* gio = Gio();
  if (gio == nullptr) return privacy;
  GSettingsSchemaSource* source = gio->settingsSchemaSourceGetDefault();
  if (source == nullptr) return privacy;
  GSettingsSchema* schema = gio->settingsSchemaSourceLookup(source, kSchema, TRUE);
  if (schema == nullptr) return privacy;
  GSettings* settings = gio->settingsNewFull(schema, nullptr, nullptr);
  if (HasKeyOfType(*gio, schema, kRemember, G_VARIANT_TYPE_BOOLEAN)) {
    privacy.remember = gio->settingsGetBoolean(settings, kRemember) != FALSE;
  }
  if (HasKeyOfType(*gio, schema, kMaxAge, G_VARIANT_TYPE_INT32)) {
    privacy.maxAgeDays = gio->settingsGetInt(settings, kMaxAge);
  }
  gio->objectUnref(settings);
  gio->settingsSchemaUnref(schema);
  return privacy;
}

}  // namespace velmora::platform::posix
