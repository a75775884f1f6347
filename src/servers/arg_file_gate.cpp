/*
 * Decides whether a start may use the installer's argument file. A file without a refused word
 * passes at once. Otherwise a start that may record stores a fingerprint and passes, and other
 * starts pass only if theirs equals the stored one.
 */
#include "servers/arg_file_gate.hpp"

#include "base/text.hpp"
#include "core/atomic_file.hpp"
#include "core/audit_log.hpp"
#include "core/input_checks.hpp"
#include "core/paths.hpp"
#include "core/whole_file.hpp"
#include "servers/start_scripts.hpp"

namespace ov {
namespace {

// server-data/<id>/: the fingerprint of the installer's file a window start
// accepted with what the check refuses.
constexpr std::string_view kConfirmedArgs = "confirmed-arg-file.sha256";

// The NUL keeps the two parts apart: "ab" with "c" and "a" with "bc" hash differently.
std::string fingerprint(std::string_view name, std::string_view text) {
  std::string both(name);
  both += '\0';
  both += text;
  return sha256_hex(both);
}

}  // namespace

Result<> check_installer_arg_file(App& app, const ServerInstance& server, std::string_view installer_name,
                                  std::string_view installer_text, bool record_allowed) {
  auto word = refused_arg_file_word(installer_text);
  if (!word) return {};

  auto folder = instance_data_dir(server.id);
  if (!folder) return fail(folder.error());
  const auto record = *folder / kConfirmedArgs;
  std::string print = fingerprint(installer_name, installer_text);
  if (record_allowed) {
    // Written before the audit entry, so a failed write stops the start and logs no acceptance.
    if (auto written = write_file_atomically(record, print + "\n"); !written) return fail(written.error());
    append_audit_entry(app, server.id, "서버", "인자 파일 확인", std::string(installer_name) + ": " + *word);
    return {};
  }
  auto confirmed = read_store_file(record, "인자 파일 확인 기록을 읽을 수 없어요: ");
  if (!confirmed) return fail(confirmed.error());
  // No record means refusal; trim removes the newline added when writing.
  if (*confirmed && trim(**confirmed) == print) return {};
  return fail("인자 파일 " + std::string(installer_name) + "의 JVM 인자 " + *word +
              "은(는) 보안상 웹이나 자동 시작으로는 켤 수 없어요. 이 컴퓨터의 앱에서 한 번 켜 주세요.");
}

}  // namespace ov
