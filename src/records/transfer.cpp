/*
 * Binds the types of the file mover and the terminal to their JSON keys, and reads and writes Side
 * by hand because its id key depends on its kind. read_side opens the value and hands it to an
 * object or an array reader; both fill the same Side and leave the id empty for a local one.
 * write_side emits the object form alone, so a Side read from an array is written back as an
 * object. type_info at the end joins these functions with a description of that form.
 */
#include "records/transfer.hpp"

#include "json/types.hpp"

// The words must stand in the order of the enumerators: read_tag casts a word's position to
// SideKind and write_side indexes the words by the enum value. "ssh" is at position 1, which is
// SideKind::Ssh.
OV_DEFINE_ENUM(ov::SideKind, "SideKind", "local", "ssh", "panel")

OV_DEFINE_RECORD(ov::FileRow, "양쪽 창 폴더 목록의 한 줄.",
  OV_FIELD(name, Required, ""),
  OV_FIELD(directory, Required, ""),
  OV_FIELD(sizeBytes, Required, "크기(바이트)."),
  OV_FIELD(modifiedAt, Required, "마지막으로 바뀐 시각(1970년부터 초)."))

OV_DEFINE_RECORD(ov::Listing, "한쪽 창의 폴더 하나.",
  OV_FIELD(path, Required, "목록을 만든 폴더."),
  OV_FIELD(parent, Optional, "한 단계 위 폴더. 더 위가 없으면 null이에요."),
  OV_FIELD(entries, Required, ""))

OV_DEFINE_RECORD(ov::SftpProgress, "옮기기 작업의 한 걸음(\"sftp-progress\" 이벤트).",
  OV_FIELD(job, Required, "창이 sftp_transfer를 시작할 때 정한 작업 id. sftp_cancel도 같은 id를 받아요."),
  OV_FIELD(file, Required, "옮기고 있는 항목."),
  OV_FIELD(sent, Required, "그 항목에서 지금까지 옮긴 바이트."),
  OV_FIELD(total, Required, "그 항목의 크기(바이트)."),
  OV_FIELD(index, Required, "작업 안에서 그 항목의 자리."),
  OV_FIELD(count, Required, "작업의 항목 수."),
  OV_FIELD(stage, Required,
           "옮기는 동안 \"running\", 옮기지 않은 항목은 \"skipped\"나 \"failed\", 작업이 끝나면 \"done\"이나 \"cancelled\"."),
  OV_FIELD(note, Required, "옮기는 동안은 비어 있고, \"skipped\"와 \"failed\"에는 까닭을 적어요."))

OV_DEFINE_RECORD(ov::TransferResult, "옮기기 작업의 요약.",
  OV_FIELD(sent, Required, "옮긴 항목 수."),
  OV_FIELD(skipped, Required, "건너뛴 항목 수."),
  OV_FIELD(failed, Required, "실패한 항목 수."),
  OV_FIELD(cancelled, Required, "작업이 취소됐는지."),
  OV_FIELD(errors, Required, "앞의 다섯 실패의 까닭."))

OV_DEFINE_RECORD(ov::TermOutput, "Claude 터미널 세션의 출력(\"claude-term\" 이벤트).",
  OV_FIELD(id, Required, "터미널 세션 id."),
  OV_FIELD(data, Required, "터미널 출력 한 조각."),
  OV_FIELD(exited, Required, "출력이 흐르는 동안 false. 출력이 끝날 때 빈 data와 함께 마지막으로 true가 와요."))

namespace ov {

void TransferResult::note_failure(std::string reason) {
  // The count runs on after the texts stop: seven failures give `failed` 7 and five entries in
  // `errors`.
  ++failed;
  if (errors.size() < 5) errors.push_back(std::move(reason));
}

namespace {

using json::Source;

constexpr std::string_view kSideExpecting = "internally tagged enum Side";

// The object form as the bindings describe it.
struct SideForm {
  SideKind kind = SideKind::Local;
  std::optional<std::string> host_id;
  std::optional<std::string> instance_id;
};

// Both ids are marked Optional because a flat record cannot say that ssh and panel each need their
// own; read_side_object enforces that.
const json::RecordInfo& side_form_info() {
  using json::Presence;
  static const json::RecordInfo info(
      "Side", "두 창 옮기기에서 한쪽 창이 보는 곳: 이 컴퓨터, 등록한 SSH 호스트, 또는 게임 서버 패널의 서버.",
      {json::make_field<&SideForm::kind>("kind", Presence::Required, "\"local\", \"ssh\" 또는 \"panel\"."),
       json::make_field<&SideForm::host_id>("host_id", Presence::Optional, "ssh일 때 등록한 SshHost의 id.",
                                            json::kSkipIfAbsent),
       json::make_field<&SideForm::instance_id>("instance_id", Presence::Optional,
                                                "panel일 때 패널에 있는 ServerInstance의 id.",
                                                json::kSkipIfAbsent)});
  return info;
}

// Meaningful for Ssh and Panel only. Local would get "instance_id", so the callers rule Local out
// first.
std::string_view id_key(SideKind kind) { return kind == SideKind::Ssh ? "host_id" : "instance_id"; }

std::string_view variant_name(SideKind kind) { return kind == SideKind::Ssh ? "Side::Ssh" : "Side::Panel"; }

bool read_tag(Source& src, SideKind& kind) {
  std::string tag;
  if (!src.read_string(tag)) return false;
  auto words = json::enum_words<SideKind>();
  if (auto found = json::detail::find_word(words, tag)) {
    kind = static_cast<SideKind>(*found);
    return true;
  }
  return src.reject(json::detail::unknown_variant_text(tag, words));
}

// An inner id met before the tag cannot be buffered by a pull reader: a
// string is kept, null is remembered, anything else fails at once.
struct IdSlot {
  // Tells an absent key from one that held null, since the two end in different errors.
  bool seen = false;
  bool was_null = false;
  std::string text;
};

bool read_id(Source& src, std::string_view key, IdSlot& slot) {
  if (slot.seen) return src.custom("duplicate field `" + std::string(key) + "`");
  slot.seen = true;
  // A null cannot be refused here: the tag may still follow and name a kind that ignores this id.
  if (!src.take_null(slot.was_null)) return false;
  return slot.was_null || src.read_string(slot.text);
}

// Keys may come in any order, so whether the right id was given is judged only after the last key.
bool read_side_object(Source& src, Side& out) {
  std::optional<SideKind> kind;
  IdSlot host, instance;
  std::string key;
  while (true) {
    bool has;
    if (!src.next_key(key, has)) return false;
    if (!has) break;
    if (key == "kind") {
      if (kind) return src.custom("duplicate field `kind`");
      SideKind k;
      if (!read_tag(src, k)) return false;
      kind = k;
    } else if (key == "host_id" || key == "instance_id") {
      // Before the tag is known both ids are kept; after it, only the one that belongs to the
      // kind. In {"kind": "ssh", "instance_id": 5} the 5 is skipped, but with instance_id first it
      // reaches read_id, which takes only a string or null.
      bool wanted = !kind || (kind != SideKind::Local && id_key(*kind) == key);
      if (!wanted) {
        if (!src.skip_value()) return false;
        continue;
      }
      if (!read_id(src, key, key == "host_id" ? host : instance)) return false;
    } else if (!src.skip_value()) {
      return false;
    }
  }
  if (!kind) return src.custom("missing field `kind`");
  out.kind = *kind;
  out.id.clear();
  if (*kind == SideKind::Local) return true;
  // The slot of the other kind is dropped here, even if it was filled before the tag arrived.
  IdSlot& slot = *kind == SideKind::Ssh ? host : instance;
  if (!slot.seen) return src.custom("missing field `" + std::string(id_key(*kind)) + "`");
  if (slot.was_null) return src.custom("invalid type: null, expected a string");
  out.id = std::move(slot.text);
  return true;
}

// Reads to the end of the array and counts what it passed, leaving the caller to decide whether
// extra elements are an error.
bool skip_rest(Source& src, size_t& skipped) {
  skipped = 0;
  while (true) {
    bool has;
    if (!src.next_element(has)) return false;
    if (!has) return true;
    if (!src.skip_value()) return false;
    ++skipped;
  }
}

bool read_side_array(Source& src, Side& out) {
  bool has;
  if (!src.next_element(has)) return false;
  if (!has) return src.custom("missing field `kind`");
  SideKind kind;
  if (!read_tag(src, kind)) return false;
  out.kind = kind;
  out.id.clear();
  size_t extra;
  // For a local side the count is ignored: ["local", 1, 2] still reads as local.
  if (kind == SideKind::Local) return skip_rest(src, extra);
  if (!src.next_element(has)) return false;
  if (!has)
    return src.custom("invalid length 0, expected struct variant " + std::string(variant_name(kind)) +
                      " with 1 element");
  if (!src.read_string(out.id) || !skip_rest(src, extra)) return false;
  // The id already read is added to the count: ["ssh", "a", "b"] leaves `extra` at 1 and reports
  // length 2.
  if (extra > 0)
    return src.custom("invalid length " + std::to_string(extra + 1) + ", expected 1 element in sequence");
  return true;
}

bool read_side(Source& src, void* out) {
  Source::Form form;
  if (!src.open_record(kSideExpecting, form)) return false;
  Side& side = *static_cast<Side*>(out);
  // A failed reader does not return early: its outcome goes through close_record, whose answer is
  // the final one.
  bool ok = form == Source::Form::Object ? read_side_object(src, side) : read_side_array(src, side);
  return src.close_record(form, ok);
}

void write_side(json::Writer& w, const void* in) {
  const Side& side = *static_cast<const Side*>(in);
  w.begin_object();
  w.key("kind");
  w.string(json::enum_words<SideKind>()[static_cast<size_t>(side.kind)]);
  if (side.kind != SideKind::Local) {
    w.key(id_key(side.kind));
    w.string(side.id);
  }
  w.end_object();
}

}  // namespace
}  // namespace ov

// A tagged union has no record shape of its own: it is read and written by
// hand and described to the bindings as its object form.
template <>
const ov::json::TypeInfo& ov::json::type_info<ov::Side>() {
  // Built on the first call and kept for the life of the program, so the returned reference stays
  // valid.
  static const TypeInfo info = [] {
    TypeInfo t{Shape::Record, "Side", &ov::read_side, &ov::write_side};
    t.record = &ov::side_form_info;
    return t;
  }();
  return info;
}
