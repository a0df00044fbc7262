// GNOME's privacy settings through GSettings, looked up first: a missing schema would abort.
#include "platform/posix/recent/DesktopPrivacy.h"

#include <gio/gio.h>
#include <sys/stat.h>

#include <cstdlib>
#include <string>

namespace velmora::platform::posix {

namespace {

constexpr char kSchema[] = "org.gnome.desktop.privacy";
constexpr char kRemember[] = "remember-recent-files";
constexpr char kMaxAge[] = "recent-files-max-age";

bool HasKeyOfType(GSettingsSchema* schema, const char* key, const GVariantType* type) {
  if (!g_settings_schema_has_key(schema, key)) return false;
  GSettingsSchemaKey* entry = g_settings_schema_get_key(schema, key);
  const bool same = g_variant_type_equal(g_settings_schema_key_get_value_type(entry), type);
  g_settings_schema_key_unref(entry);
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
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return privacy;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, kSchema, TRUE);
  if (schema == nullptr) return privacy;
  GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
  if (HasKeyOfType(schema, kRemember, G_VARIANT_TYPE_BOOLEAN)) {
    privacy.remember = g_settings_get_boolean(settings, kRemember) != FALSE;
  }
  if (HasKeyOfType(schema, kMaxAge, G_VARIANT_TYPE_INT32)) {
    privacy.maxAgeDays = g_settings_get_int(settings, kMaxAge);
  }
  g_object_unref(settings);
  g_settings_schema_unref(schema);
  return privacy;
}

}  // namespace velmora::platform::posix
