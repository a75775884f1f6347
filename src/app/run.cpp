#include "app/run.hpp"

#include "core/fault.hpp"

namespace ov {

int run_app(int, char**) {
  install_fault_hook();
  return 0;
}

}  // namespace ov
