// The kernel variant of each code path (see kernel.h).
#include "merrowin/kernel.h"

const cw_kernel &cw_kernel_for(const code_path &path) {
  switch (path.kind) {
    case path_kind::vector: return cw_neon_kernel;
    case path_kind::fast: return cw_fast_kernel;
    default: return cw_scalar_kernel;
  }
}
