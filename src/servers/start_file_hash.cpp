/*
 * Computes the SHA-256 of a server's start file as it is now and compares it with the hash in the
 * server's record. A match lets the start go on; a mismatch is refused or, when recording is
 * allowed, stored as the new hash under the instance lock.
 */
#include "servers/start_file_hash.hpp"

#include <algorithm>

#include "core/audit_log.hpp"
#include "servers/instance_store.hpp"
#include "servers/start_scripts.hpp"
#include "ssh/start_checks.hpp"

namespace ov {

Result<VerifiedStartFile> verify_start_script(App& app, const ServerInstance& server, bool record_allowed) {
  auto name = check_start_script(server.startScript, is_ssh_server(server));
  if (!name) return fail(name.error());
  VerifiedStartFile verified{*name, "", ""};
  if (is_ssh_server(server)) {
    auto hash = hash_remote_start_script(server, *name);
    if (!hash) return fail(hash.error());
    verified.hash = std::move(*hash);
  } else {
    auto bytes = read_start_script(server, *name);
    if (!bytes) return fail(bytes.error());
    verified.bytes = std::move(*bytes);
    verified.hash = sha256_hex(verified.bytes);
  }
  if (verified.hash == server.startScriptHash) return verified;
  if (!record_allowed)
    return fail("시작 파일 " + *name +
                "의 내용이 앱에서 마지막으로 켠 뒤 바뀌었어요. 안전을 위해 이 컴퓨터의 앱에서 한 번 켜 주세요.");

  // The list is read again under the lock, so the save keeps changes made since the caller read
  // `server`; that object itself keeps the old hash.
  auto held = lock_instances();
  auto list = load_instances();
  if (!list) return fail(list.error());
  if (ServerInstance* it = find_in(*list, server.id)) {
    it->startScriptHash = verified.hash;
    if (auto saved = save_instances(*list); !saved) return fail(saved.error());
  }
  append_audit_entry(app, server.id, "서버", "시작 파일 확인", *name);
  return verified;
}

}  // namespace ov
