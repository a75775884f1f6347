/*
 * Describes the command inputs for JSON and hand-writes the reader and writer of SpawnPoint, whose
 * length is fixed at three. WorldSettingsInput takes its `spawn` through that type, so a list of
 * the wrong length fails while the input is read.
 */
#include "records/inputs.hpp"

#include "json/types.hpp"

// A spawn point is a list of exactly three, with its own length texts.
template <>
const ov::json::TypeInfo& ov::json::type_info<ov::SpawnPoint>() {
  // Built once, on first use, and kept for the whole run, so the returned reference stays valid.
  static const TypeInfo info{
      Shape::List, "list",
      [](Source& src, void* out) {
        auto& point = *static_cast<ov::SpawnPoint*>(out);
        // Nothing was opened on this path, so it returns without close_list.
        if (!src.open_list()) return false;
        bool ok = true;
        // Stops at the first failure. [1, 2] fails at i = 2 with "invalid length 2, expected an
        // array of length 3". Elements read before a failure stay in `point`, so its content
        // counts only when the read succeeds.
        for (size_t i = 0; ok && i < point.size(); ++i) {
          bool has;
          if (!src.next_element(has)) ok = false;
          else if (!has) ok = src.custom("invalid length " + std::to_string(i) + ", expected an array of length 3");
          else ok = type_info<int32_t>().read(src, &point[i]);
        }
        // Refuses a fourth element; skipped after a failure so that the first error stands.
        if (ok) ok = src.no_more_elements();
        // Runs on failure too, so that each opened list is closed, and takes `ok` to pass the
        // outcome on.
        return src.close_list(ok);
      },
      [](Writer& w, const void* in) {
        w.begin_array();
        for (int32_t v : *static_cast<const ov::SpawnPoint*>(in)) w.i64(v);
        w.end_array();
      },
      &type_info<int32_t>};
  return info;
}

OV_DEFINE_RECORD(ov::ModpackCreateInput, "",
  OV_FIELD(projectId, Required, ""),
  OV_FIELD(path, Defaulted, ""),
  OV_FIELD(operationId, Defaulted, ""),
  OV_FIELD(maxMemoryMib, Defaulted, ""))

OV_DEFINE_RECORD(ov::MrpackImportInput, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(path, Required, ""),
  OV_FIELD(includeClientOnly, Required, ""))

// The three settings are optional without a default: the array form gives
// them as null, and only `gameRules` may be left off its end.
OV_DEFINE_RECORD(ov::WorldSettingsInput, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(world, Required, ""),
  OV_FIELD(difficulty, Optional, ""),
  OV_FIELD(hardcore, Optional, ""),
  OV_FIELD(spawn, Optional, ""),
  OV_FIELD(gameRules, Defaulted, ""))

OV_DEFINE_RECORD(ov::PlayerAccessInput, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(name, Required, ""),
  OV_FIELD(uuid, Required, ""),
  OV_FIELD(action, Required, ""))

OV_DEFINE_RECORD(ov::PropertyEntry, "",
  OV_FIELD(key, Required, ""),
  OV_FIELD(value, Required, ""))

OV_DEFINE_RECORD(ov::UploadFile, "브라우저에서 올린 파일 하나. 내용은 data에 base64로 오거나, /upload로 먼저 올린 파일이면 upload에 그 참조로 와요.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(data, Required, "파일 내용(base64). upload를 쓰면 비워 둬요."),
  OV_FIELD(upload, Defaulted, "/upload가 돌려준 참조. 큰 파일은 명령 하나에 담지 않고 먼저 올린 뒤 이것으로 가리켜요."))
