/*
 * Defines by hand how MapBounds is read and written as a JSON array of four 32-bit integers.
 */
#include "records/map.hpp"

#include "json/types.hpp"

// Four numbers in a fixed order; written only, never read from a caller.
template <>
const ov::json::TypeInfo& ov::json::type_info<ov::MapBounds>() {
  static const TypeInfo info{
      Shape::Value, "tuple<i32,i32,i32,i32>",
      [](Source& src, void* out) {
        auto& bounds = *static_cast<ov::MapBounds*>(out);
        if (!src.open_list()) return false;
        bool ok = true;
        for (size_t i = 0; ok && i < bounds.size(); ++i) {
          bool has;
          // For `[1,2]` the loop fails at i = 2 with "invalid length 2". `has` is set by
          // next_element, so it is looked at only after that call succeeds.
          if (!src.next_element(has)) ok = false;
          else if (!has) ok = src.custom("invalid length " + std::to_string(i) + ", expected a tuple of size 4");
          else ok = type_info<int32_t>().read(src, &bounds[i]);
        }
        // Refuses a fifth element. close_list is reached after a failure too and receives `ok`.
        if (ok) ok = src.no_more_elements();
        return src.close_list(ok);
      },
      [](Writer& w, const void* in) {
        w.begin_array();
        for (int32_t v : *static_cast<const ov::MapBounds*>(in)) w.i64(v);
        w.end_array();
      }};
  return info;
}
