#pragma once
// For the few commands that act on a folder of this computer itself
// (copying a server beside its folder, opening the folder on the desktop):
// a server of an SSH host or a panel is refused with the feature's name and
// "은(는) 아직 SSH 서버에서 할 수 없어요." or "은(는) 아직 패널 서버에서 할 수 없어요.".
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "servers/instance_store.hpp"

namespace ov {

inline Result<> refuse_off_this_machine(const LocatedInstance& at, std::string_view feature) {
  // the panel first, as every branch choice orders the places
  if (at.panel) return fail(std::string(feature) + "은(는) 아직 패널 서버에서 할 수 없어요.");
  if (at.ssh) return fail(std::string(feature) + "은(는) 아직 SSH 서버에서 할 수 없어요.");
  return {};
}

}  // namespace ov
