#!/usr/bin/env python3
"""The installed package, used as another project uses it: installs a build tree into a fresh
prefix, moves the prefix elsewhere (the tree must be relocatable), builds the consumer project
under consumer/ against it with find_package and runs it on one challenge; on the build
machine's own architecture also builds the consumer through pkg-config. Then runs the
installed vek-host, which must find the installed module and name its digest, checks the
manual page, and draws a sweep's report with the installed tools alone.

    package_test.py --build-dir DIR --work-dir DIR --cxx-compiler PATH
                    [--toolchain-file PATH] [--emulator ARG]...
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import unittest

ARGS = None
HERE = os.path.dirname(os.path.abspath(__file__))
SMALL_TRACK = "num_variables=50,clause_ratio=3000"
SEED = "02" + "0" * 62


def run(*command, env=None):
    result = subprocess.run(command, capture_output=True, text=True, timeout=600, env=env)
    if result.returncode != 0:
        raise AssertionError(f"{' '.join(command)} exited {result.returncode}:\n"
                             f"{result.stdout}\n{result.stderr}")
    return result.stdout


class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        shutil.rmtree(ARGS.work_dir, ignore_errors=True)
        os.makedirs(ARGS.work_dir)
        staging = os.path.join(ARGS.work_dir, "staging")
        run("cmake", "--install", ARGS.build_dir, "--prefix", staging)
        cls.prefix = os.path.join(ARGS.work_dir, "moved", "prefix")
        os.makedirs(os.path.dirname(cls.prefix))
        os.rename(staging, cls.prefix)

    def installed(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_installs_every_part(self):
        for path in ["include/talvex/module.h", "include/talvex/host_heap.h", "lib/libtalvex.so",
                     "lib/libtalvex_host_heap.a", "share/talvex/host_entry_points.list",
                     "bin/vek-host", "bin/vek-report", "share/man/man1/vek-host.1",
                     "share/doc/talvex/README.md",
                     "share/doc/talvex/batches-across-machines.md",
                     "lib/cmake/talvex/talvexConfig.cmake",
                     "lib/cmake/talvex/talvexConfigVersion.cmake", "lib/pkgconfig/talvex.pc",
                     "lib/pkgconfig/talvex-host-heap.pc"]:
            self.assertTrue(os.path.isfile(self.installed(path)), path)

    def test_cmake_consumer_solves_a_challenge(self):
        build = os.path.join(ARGS.work_dir, "consumer-cmake")
        configure = ["cmake", "-S", os.path.join(HERE, "consumer"), "-B", build, "-G", "Ninja",
                     "-DCMAKE_CXX_COMPILER=" + ARGS.cxx_compiler,
                     "-Dtalvex_DIR=" + self.installed("lib", "cmake", "talvex")]
        if ARGS.toolchain_file:
            configure.append("-DCMAKE_TOOLCHAIN_FILE=" + ARGS.toolchain_file)
        run(*configure)
        run("cmake", "--build", build)
        output = run(*ARGS.emulator, os.path.join(build, "talvex_consumer"))
        self.assertIn("consumer: solved, 4 variables, 5 clauses", output)
        self.assertIn("module heap 0 bytes at the end", output)

    def test_pkg_config_consumer_solves_a_challenge(self):
        if ARGS.toolchain_file:
            self.skipTest("pkg-config is tried on the build machine's architecture only")
        env = dict(os.environ, PKG_CONFIG_PATH=self.installed("lib", "pkgconfig"))
        flags = run("pkg-config", "--cflags", "--libs", "talvex", "talvex-host-heap",
                    env=env).split()
        libdir = run("pkg-config", "--variable=libdir", "talvex", env=env).strip()
        self.assertEqual(os.path.realpath(libdir), os.path.realpath(self.installed("lib")))
        self.assertEqual(run("pkg-config", "--variable=module", "talvex", env=env).strip(),
                         os.path.join(libdir, "libtalvex.so"))
        program = os.path.join(ARGS.work_dir, "consumer-pkg-config")
        run(ARGS.cxx_compiler, "-std=c++20", "-fuse-ld=lld", "-o", program,
            os.path.join(HERE, "consumer", "consumer.cpp"), *flags, "-Wl,-rpath," + libdir)
        self.assertIn("consumer: solved", run(program))

    def test_installed_vek_host_finds_the_installed_module(self):
        vek_host = [*ARGS.emulator, self.installed("bin", "vek-host")]
        module = self.installed("lib", "libtalvex.so")
        with open(module, "rb") as file:
            digest = hashlib.sha256(file.read()).hexdigest()
        lines = run(*vek_host, "--version").splitlines()
        self.assertRegex(lines[0], r"^vek-host \d+\.\d+\.\d+$")
        self.assertEqual([line.strip() for line in lines[1:]],
                         ["module   " + module, "sha256 " + digest])
        solved = subprocess.run([*vek_host, "solve", "--track", SMALL_TRACK, "--seed", SEED],
                                capture_output=True, text=True, timeout=600)
        self.assertEqual(solved.returncode, 0, solved.stdout + solved.stderr)
        self.assertIn("result         solved", solved.stdout)

    def test_manual_page_covers_every_command(self):
        with open(self.installed("share", "man", "man1", "vek-host.1")) as file:
            page = file.read()
        self.assertRegex(page, r'\.TH VEK-HOST "1" "[^"]+" "vek-host \d+\.\d+\.\d+"')
        listed = run(*ARGS.emulator, self.installed("bin", "vek-host"), "--help")
        commands = re.findall(r"^  ([a-z]+) ", listed.split("Subcommands:")[1], re.M)
        self.assertTrue({"solve", "batch", "verify", "generate", "sweep", "merge"}
                        <= set(commands), listed)
        for command in commands:
            self.assertIn(f'.SS "vek-host {command}"', page)
        self.assertIn("--shard", page)
        for section in ["REPORTS", "EXAMPLES", "SEE ALSO"]:
            self.assertRegex(page, f'\n\\.SH "?{section}"?\n')
        self.assertIn("usage: vek-report", page)
        # Every path that SEE ALSO names is installed.
        see_also = page.split('.SH "SEE ALSO"')[1]
        named = re.findall(r"^\.B (.*)$", see_also, re.M)
        self.assertTrue(named, see_also)
        for paths in named:
            for path in paths.replace("\\-", "-").split(", "):
                self.assertTrue(os.path.exists(self.installed(path)), path)

    def test_installed_tools_alone_draw_a_sweep_s_report(self):
        if ARGS.toolchain_file:
            self.skipTest("the report is drawn on the build machine's architecture only")
        sweep = os.path.join(ARGS.work_dir, "sweep.jsonl")
        report = os.path.join(ARGS.work_dir, "sweep.html")
        # Only the prefix's own directories: the tools find each other and the module there.
        env = {"PATH": self.installed("bin") + ":/usr/bin:/bin"}
        run(self.installed("bin", "vek-host"), "sweep", "--variables", "50", "--ratios",
            "3000,4000", "--seeds", "3", "--first-seed", SEED, "--output", sweep, env=env)
        run("vek-report", sweep, "--output", report, env=env)
        with open(report) as file:
            page = file.read()
        self.assertTrue("2 tracks, 6 calls" in page and "<img" in page, page[:2000])


def main():
    global ARGS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--build-dir", required=True)
    parser.add_argument("--work-dir", required=True)
    parser.add_argument("--cxx-compiler", required=True)
    parser.add_argument("--toolchain-file", default="")
    parser.add_argument("--emulator", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
