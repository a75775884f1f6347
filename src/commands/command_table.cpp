#include "commands/registry.hpp"

namespace ov {

// Each area adds its rows; the table keeps them in list order.
void register_core_commands(Registry& r);

const Registry& command_registry() {
  static const Registry registry = [] {
    Registry r;
    register_core_commands(r);
    return r;
  }();
  return registry;
}

}  // namespace ov
