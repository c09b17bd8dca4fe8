// The kernel variant of each code path (see kernel.h).
#include "merrowin/kernel.h"

const cw_kernel &cw_kernel_for(const code_path &path) {
  return path.kind == path_kind::vector ? cw_neon_kernel : cw_scalar_kernel;
}
