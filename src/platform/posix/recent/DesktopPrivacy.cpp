// GNOME's privacy settings through GSettings, looked up first: a missing schema would abort.
#include "platform/posix/recent/DesktopPrivacy.h"

#include <gio/gio.h>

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

}  // namespace

DesktopPrivacy ReadDesktopPrivacy() {
  DesktopPrivacy privacy;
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
