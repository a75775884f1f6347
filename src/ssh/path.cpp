#include "ssh/path.hpp"

#include <utility>

#include "base/text.hpp"
#include "core/messages.hpp"
#include "files/relative_path.hpp"
#include "ssh/shell_text.hpp"

namespace ov {

namespace {

// `$(...)` drops every trailing line feed, and a name may end in one: the
// command's own line feed and a "." follow it, and both are cut off again.
std::string captured(std::string_view var, std::string_view command) {
  std::string v(var);
  return v + "=$(" + std::string(command) + " && echo .) || exit " + std::to_string(kHostFolderMissing) + "; " + v +
         "=${" + v + "%??}; ";
}

}  // namespace

Result<std::string> remote_relative_path(std::string_view relative) {
  if (files::folder_argument(relative).empty()) return std::string();
  // the rule of every place: folders move between machines, so a name that
  // one of them cannot hold is refused everywhere
  auto parts = files::check_relative_path(relative);
  if (!parts) {
    if (parts.error() == files::PathError::Outside) return fail(std::string(kPathOutsideServerFolder));
    return fail(std::string(msg::kMalformedFilePath));
  }
  return files::join_parts(*parts);
}

Result<std::string> join_remote_path(std::string_view folder, std::string_view relative) {
  while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
  auto rel = remote_relative_path(relative);
  if (!rel) return fail(rel.error());
  if (rel->empty()) return folder.empty() ? std::string("/") : std::string(folder);
  return std::string(folder) + "/" + *rel;
}

// Shell text of ovk_real: "$1"/"$2" (a physical folder, a relative path)
// as `realpath -m` gives it, in forms every POSIX host has (BusyBox's
// realpath has no -m): each link on the way followed, a dangling one too, and
// what is missing kept as written. Over 40 links fails, as a loop does.
constexpr std::string_view kRealFunction =
    "ovk_real() (d=$1 p=$2 n=0\n"
    "while [ -n \"$p\" ]; do\n"
    "c=${p%%/*}; case $p in */*) p=${p#*/} ;; *) p= ;; esac\n"
    "case $c in '' | .) continue ;; ..) d=${d%/*}; d=${d:-/}; continue ;; esac\n"
    "x=${d%/}/$c\n"
    "if [ -L \"$x\" ]; then\n"
    "n=$((n + 1)); [ \"$n\" -le 40 ] || exit 1\n"
    "t=$(readlink -- \"$x\" && echo .) || exit 1; t=${t%??}\n"
    "case $t in /*) d=/ ;; esac\n"
    "p=$t${p:+/$p}\n"
    "else d=$x; fi\n"
    "done\n"
    "printf '%s\\n' \"$d\")\n";

std::string host_root_script(std::string_view folder) {
  return std::string(kRealFunction) + captured("r", "CDPATH= cd -- " + shell_quote(host_folder(folder)) + " && pwd -P");
}

std::string host_path_script(std::string_view var, std::string_view relative, LastPart last) {
  std::string v(var);
  if (relative.empty()) return v + "=\"$r\"; ";
  auto [parent, name] = split_last_slash(relative);
  std::string script;
  std::string_view resolved = last == LastPart::Followed ? relative : parent;
  if (resolved.empty()) {
    script = v + "=\"$r\"; ";
  } else {
    script = captured(v, "ovk_real \"$r\" " + shell_quote(resolved));
    script += "case \"$" + v + "\" in \"$r\"|\"$r\"/*) ;; *) [ \"$r\" = / ] || exit " + std::to_string(kHostPathOutside) +
              ";; esac; ";
  }
  if (last == LastPart::AsItIs) script += v + "=\"${" + v + "%/}\"/" + shell_quote(name) + "; ";
  return script;
}

Result<std::string> check_folder_name(std::string_view name) {
  std::string cleaned = trim(name);
  size_t first = cleaned.find_first_not_of('/');
  if (first == std::string::npos) return fail(std::string(kBadFolderName));
  size_t last = cleaned.find_last_not_of('/');
  cleaned = cleaned.substr(first, last - first + 1);
  if (cleaned.find('/') != std::string::npos || cleaned.find('\\') != std::string::npos || cleaned.front() == '.')
    return fail(std::string(kBadFolderName));
  return cleaned;
}

}  // namespace ov
