# Lit configuration of the metering pass tests.
#
# Parameters (lit -D name=value), each with a default found on this machine:
#   plugin     the built plugin, libTalvexMeteringPass.so
#   opt        opt of LLVM 19 (the unversioned opt may be an older LLVM)
#   filecheck  FileCheck of LLVM 19
#   exec_root  where the tests' temporary files go (default: Output/ next to the tests)

import os
import shutil
import subprocess

import lit.formats

config.name = "talvex-metering-pass"
config.test_format = lit.formats.ShTest(execute_external=False)
config.suffixes = [".ll"]
config.test_source_root = os.path.dirname(__file__)
config.test_exec_root = lit_config.params.get("exec_root", config.test_source_root)
config.excludes = ["Inputs"]


def llvm_bindir():
    llvm_config = shutil.which("llvm-config-19")
    if llvm_config is None:
        return None
    return subprocess.check_output([llvm_config, "--bindir"], text=True).strip()


def tool(param, name):
    """The tool given as a parameter, else LLVM 19's, never an unversioned one from PATH."""
    value = lit_config.params.get(param)
    if value:
        return value
    bindir = llvm_bindir()
    if bindir and os.path.exists(os.path.join(bindir, name)):
        return os.path.join(bindir, name)
    found = shutil.which(name + "-19")
    if found:
        return found
    lit_config.fatal("cannot find %s of LLVM 19; pass -D %s=<path>" % (name, param))


plugin = lit_config.params.get(
    "plugin",
    os.path.join(os.path.dirname(config.test_source_root), "build", "libTalvexMeteringPass.so"),
)
if not os.path.exists(plugin):
    lit_config.fatal("plugin not found at %s; pass -D plugin=<path>" % plugin)

opt = tool("opt", "opt")
filecheck = tool("filecheck", "FileCheck")

# %metering runs the bare instrumentation and prints the result, which is what most fixtures check.
config.substitutions.append(
    ("%metering", "%s -load-pass-plugin=%s -passes=talvex-metering -S" % (opt, plugin))
)
config.substitutions.append(("%plugin", plugin))
config.substitutions.append(("%opt", opt))
config.substitutions.append((r"\bFileCheck\b", filecheck))
