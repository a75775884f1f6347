/*
 * Defines the record for one settings row and the words for its kind.
 */
#include "records/properties.hpp"

#include "json/types.hpp"

// The words follow the order of ValueKind's enumerators; change both together.
OV_DEFINE_ENUM(ov::ValueKind, "ValueKind", "toggle", "number", "choice", "text")

OV_DEFINE_RECORD(ov::PropertyInfo, "",
  OV_FIELD(key, Required, ""),
  OV_FIELD(value, Required, ""),
  OV_FIELD(kind, Required, ""),
  OV_FIELD(options, Required, "`Choice`일 때 고를 수 있는 값들입니다."),
  OV_FIELD(min, Optional, ""),
  OV_FIELD(max, Optional, ""),
  OV_FIELD(common, Required, "잘 안 쓰는 항목은 뒤로 미룹니다."))
