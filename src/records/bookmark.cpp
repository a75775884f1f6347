#include "records/bookmark.hpp"

#include "json/types.hpp"

OV_DEFINE_RECORD(ov::Bookmark, "",
  OV_FIELD(id, Required, ""),
  OV_FIELD(serverId, Required, ""),
  OV_FIELD(name, Required, ""),
  OV_FIELD(dimension, Required, ""),
  OV_FIELD(x, Required, ""),
  OV_FIELD(y, Required, ""),
  OV_FIELD(z, Required, ""),
  OV_FIELD(note, Defaulted, ""),
  OV_FIELD(createdAt, Required, ""))

// `id` is optional without a default: the array form must still give it (null).
OV_DEFINE_RECORD(ov::BookmarkInput, "",
  OV_FIELD(id, Optional, ""),
  OV_FIELD(serverId, Required, ""),
  OV_FIELD(name, Required, ""),
  OV_FIELD(dimension, Required, ""),
  OV_FIELD(x, Required, ""),
  OV_FIELD(y, Required, ""),
  OV_FIELD(z, Required, ""),
  OV_FIELD(note, Defaulted, ""))
