// A qemu TCG plugin that counts the guest instructions a program executes (qemu-user, plugin API version 1):
// every translated block gets an inline add of its instruction count, and at exit the total is appended to
// the file given as outfile=FILE (else written to standard error) as "insns N". A forked child carries a copy
// of its parent's counter, so only the process that loaded the plugin reports.
// Run: qemu-arm -plugin build/native/bench/libqemu_insn_count.so,outfile=counts.txt PROGRAM ...
//
// Debian ships no plugin header, so the few declarations used are written out here, as qemu 7.2 has them.
#include <unistd.h>

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstring>

extern "C" {
typedef uint64_t qemu_plugin_id_t;
struct qemu_info_t;
struct qemu_plugin_tb;
enum qemu_plugin_op { QEMU_PLUGIN_INLINE_ADD_U64 };
typedef void (*qemu_plugin_vcpu_tb_trans_cb_t)(qemu_plugin_id_t id, struct qemu_plugin_tb *tb);
typedef void (*qemu_plugin_udata_cb_t)(qemu_plugin_id_t id, void *userdata);
void qemu_plugin_register_vcpu_tb_trans_cb(qemu_plugin_id_t id, qemu_plugin_vcpu_tb_trans_cb_t cb);
size_t qemu_plugin_tb_n_insns(const struct qemu_plugin_tb *tb);
void qemu_plugin_register_vcpu_tb_exec_inline(struct qemu_plugin_tb *tb, enum qemu_plugin_op op, void *ptr,
                                              uint64_t imm);
void qemu_plugin_register_atexit_cb(qemu_plugin_id_t id, qemu_plugin_udata_cb_t cb, void *userdata);

__attribute__((visibility("default"))) extern const int qemu_plugin_version;
__attribute__((visibility("default"))) int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *info,
                                                               int argc, char **argv);
}

namespace {

uint64_t insns;
pid_t owner;
char outfile[4096];

void on_translate(qemu_plugin_id_t, struct qemu_plugin_tb *tb) {
  qemu_plugin_register_vcpu_tb_exec_inline(tb, QEMU_PLUGIN_INLINE_ADD_U64, &insns, qemu_plugin_tb_n_insns(tb));
}

void report_count(qemu_plugin_id_t, void *) {
  if (getpid() != owner) return;
  FILE *f = outfile[0] ? fopen(outfile, "a") : stderr;
  if (f == nullptr) return;
  fprintf(f, "insns %" PRIu64 "\n", insns);
  if (f != stderr) fclose(f);
}

}  // namespace

const int qemu_plugin_version = 1;

int qemu_plugin_install(qemu_plugin_id_t id, const qemu_info_t *, int argc, char **argv) {
  for (int i = 0; i < argc; i++)
    if (strncmp(argv[i], "outfile=", 8) == 0) snprintf(outfile, sizeof outfile, "%s", argv[i] + 8);
  owner = getpid();
  qemu_plugin_register_vcpu_tb_trans_cb(id, on_translate);
  qemu_plugin_register_atexit_cb(id, report_count, nullptr);
  return 0;
}
