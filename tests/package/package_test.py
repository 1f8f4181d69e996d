#!/usr/bin/env python3
"""The installed package, used as another project uses it: installs a build tree into a fresh
prefix, moves the prefix elsewhere (the tree must be relocatable), builds the hosts under
consumer/ against it, with find_package and through pkg-config with several compilers and
flags, and runs each on one challenge that needs much fuel, comparing the counters it reads with
what the installed vek-host reports. Also checks that the installed vek-host finds the installed
module and names its digest, checks the manual pages, that every path the installed README
names is installed, and draws a sweep's report with the installed tools alone.

    package_test.py --build-dir DIR --work-dir DIR --cxx-compiler PATH
                    [--toolchain-file PATH --target TRIPLE] [--emulator ARG]...
"""

import argparse
import glob
import hashlib
import json
import os
import re
import shlex
import shutil
import subprocess
import sys
import unittest

ARGS = None
HERE = os.path.dirname(os.path.abspath(__file__))
SMALL_TRACK = "num_variables=50,clause_ratio=3000"
# A challenge that takes far more fuel than the module holds when it is loaded (10000): a host
# whose budget the module ignored, or whose counters are not the module's, reads other figures.
FUEL_HUNGRY_TRACK = "num_variables=1000,clause_ratio=3000"
SEED = "02" + "0" * 62
PLENTY_OF_FUEL = 10**9
LOW_BUDGET = 1000

# Each way a host links the module, but for the consumer project's CMake build: compiler, source,
# pkg-config packages, further flags. Compilers and flags differ in how an executable refers to a
# variable of a shared library: through the global offset table, or through a copy of its own
# that the linker makes (on x86_64 g++'s default PIE and its -no-pie builds; on both
# architectures code compiled -fno-pie). The C host exports its own allocation entry points with
# -rdynamic.
HOST_BUILDS = {
    "g++ PIE": ("g++", "consumer.cpp", ["talvex", "talvex-host-heap"], ["-std=c++20"]),
    "g++ -no-pie": ("g++", "consumer.cpp", ["talvex", "talvex-host-heap"],
                    ["-std=c++20", "-no-pie"]),
    "clang++ -fno-pie -no-pie": ("clang++", "consumer.cpp", ["talvex", "talvex-host-heap"],
                                 ["-std=c++20", "-fno-pie", "-no-pie", "-fuse-ld=lld"]),
    "gcc C host": ("gcc", "consumer.c", ["talvex"], ["-rdynamic"]),
}


# A word of the README that names a path under the prefix: a relative path whose first part is
# a directory's name (not an option's value such as I/N), or one under $P, the prefix as the
# installed README names it.
PREFIX_PATH = re.compile(r"(\$P/[a-z]|[a-z][a-z0-9_.-]+/)[A-Za-z0-9_.*/-]*")


def words_of(text):
    """The words of a line of text or of a command, as the shell splits them where it can."""
    try:
        return shlex.split(text, comments=True)
    except ValueError:
        return text.split()


def named_paths(readme):
    """The paths the README names, in its code (blocks and spans) and in its links (relative to
    the README itself)."""
    blocks = re.findall(r"^```[a-z]*\n(.*?)^```", readme, re.S | re.M)
    prose = re.sub(r"^```[a-z]*\n.*?^```", "", readme, flags=re.S | re.M)
    code = [line for block in blocks for line in block.splitlines()]
    code += re.findall(r"`([^`\n]+)`", prose)
    words = {word for text in code for word in words_of(text) if PREFIX_PATH.fullmatch(word)}
    links = {link for link in re.findall(r"\]\(([^)\s]+)\)", prose)
             if not link.startswith(("#", "http:", "https:"))}
    return words, links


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

    def test_pkg_config_names_the_installed_module(self):
        libdir = self.pkg_config("--variable=libdir", "talvex").strip()
        self.assertEqual(os.path.realpath(libdir), os.path.realpath(self.installed("lib")))
        self.assertEqual(self.pkg_config("--variable=module", "talvex").strip(),
                         os.path.join(libdir, "libtalvex.so"))

    def test_every_host_build_meters_its_calls(self):
        formula = os.path.join(ARGS.work_dir, "formula.cnf")
        vek_host = [*ARGS.emulator, self.installed("bin", "vek-host")]
        run(*vek_host, "generate", "--track", FUEL_HUNGRY_TRACK, "--seed", SEED, "--output",
            formula)
        reference = json.loads(run(*vek_host, "solve", formula, "--seed", SEED, "--fuel",
                                   str(PLENTY_OF_FUEL), "--json"))
        self.assertGreater(reference["fuel"]["consumed"], 10 * LOW_BUDGET)
        for name in ["cmake", *HOST_BUILDS]:
            with self.subTest(host=name):
                program = self.build_host(name)
                called = run(*ARGS.emulator, program, formula, str(PLENTY_OF_FUEL))
                figures = re.search(r"consumer: solved, .* fuel used (\d+), "
                                    r"module memory peak (\d+) current (-?\d+)", called)
                self.assertIsNotNone(figures, called)
                fuel_used, peak, current = (int(figure) for figure in figures.groups())
                self.assertEqual(fuel_used, reference["fuel"]["consumed"], called)
                self.assertGreater(peak, 0, called)
                self.assertEqual(current, 0, called)
                ended = subprocess.run([*ARGS.emulator, program, formula, str(LOW_BUDGET)],
                                       capture_output=True, text=True, timeout=600)
                self.assertEqual(ended.returncode, 87, ended.stdout + ended.stderr)
                self.assertRegex(ended.stdout, r"\nRuntime signature: \d+\n$")

    def pkg_config(self, *arguments):
        env = dict(os.environ, PKG_CONFIG_PATH=self.installed("lib", "pkgconfig"))
        return run("pkg-config", *arguments, env=env)

    # Builds one host of the package and returns its program: the consumer project with CMake,
    # or one consumer source with one compiler and flags, through pkg-config.
    def build_host(self, name):
        build = os.path.join(ARGS.work_dir, "host-" + re.sub(r"[^a-z0-9+]+", "-", name.lower()))
        if name == "cmake":
            configure = ["cmake", "-S", os.path.join(HERE, "consumer"), "-B", build, "-G",
                         "Ninja", "-DCMAKE_CXX_COMPILER=" + ARGS.cxx_compiler,
                         "-Dtalvex_DIR=" + self.installed("lib", "cmake", "talvex")]
            if ARGS.toolchain_file:
                configure.append("-DCMAKE_TOOLCHAIN_FILE=" + ARGS.toolchain_file)
            run(*configure)
            run("cmake", "--build", build)
            return os.path.join(build, "talvex_consumer")
        compiler, source, packages, flags = HOST_BUILDS[name]
        libdir = self.pkg_config("--variable=libdir", "talvex").strip()
        command = [*self.compiler(compiler), "-Wall", "-Wextra", "-Werror", "-o", build,
                   os.path.join(HERE, "consumer", source), *flags,
                   *self.pkg_config("--cflags", "--libs", *packages).split(),
                   "-Wl,-rpath," + libdir]
        run(*command)
        return build

    # A compiler of the target: the GNU cross compilers by their prefix, clang by --target.
    @staticmethod
    def compiler(name):
        if name == "clang++":
            return [ARGS.cxx_compiler, *(["--target=" + ARGS.target] if ARGS.target else [])]
        return [ARGS.target + "-" + name if ARGS.target else name]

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
        for section in ["REPORTS", "SIGNALS", "EXIT STATUS", "RECORDS", "EXAMPLES", "SEE ALSO"]:
            self.assertRegex(page, f'\n\\.SH "?{section}"?\n')
        self.assertIn("usage: vek-report", page)
        # The exit statuses of every command, and the record format's installed pages.
        statuses = re.search(r'\n\.SH "EXIT STATUS"\n(.*?)\n\.SH ', page, re.S)[1]
        described = {command for heading in re.findall(r"^\.B (.*)$", statuses, re.M)
                     for command in heading.replace("\\-", "-").split(", ")}
        self.assertTrue(set(commands) <= described, described)
        records = re.search(r"\n\.SH RECORDS\n(.*?)\n\.SH ", page, re.S)[1]
        for path in ["share/doc/talvex/records.md", "share/doc/talvex/records.schema.json"]:
            self.assertIn(path, records)
            self.assertTrue(os.path.isfile(self.installed(path)), path)
        # Every path that SEE ALSO names is installed.
        see_also = page.split('.SH "SEE ALSO"')[1]
        named = re.findall(r"^\.B (.*)$", see_also, re.M)
        self.assertTrue(named, see_also)
        for paths in named:
            for path in paths.replace("\\-", "-").split(", "):
                self.assertTrue(os.path.exists(self.installed(path)), path)

    def test_every_path_the_installed_readme_names_is_installed(self):
        docs = self.installed("share", "doc", "talvex")
        with open(os.path.join(docs, "README.md")) as file:
            words, links = named_paths(file.read())
        # The tools by their installed names, the examples, the guides beside the README.
        self.assertTrue({"$P/share/talvex/examples/small.cnf", "bin/vek-report",
                         "$P/share/talvex/check-report-in-browser.sh"} <= words, words)
        self.assertTrue({"records.md", "phase-transition.md", "run-length-distributions.md",
                         "batches-across-machines.md"} <= links, links)
        for word in words:
            path = word.replace("$P/", self.prefix + "/", 1) if word.startswith("$P/") else \
                self.installed(word)
            self.assertTrue(glob.glob(path), f"the installed README names {word}")
        for link in links:
            self.assertTrue(os.path.exists(os.path.join(docs, link)),
                            f"the installed README links to {link}")

    def test_man_finds_both_manual_pages(self):
        manuals = self.installed("share", "man")
        env = dict(os.environ, MANPATH=manuals)
        for name in ["vek-host", "vek-report"]:
            with self.subTest(page=name):
                self.assertEqual(run("man", "-w", name, env=env).strip(),
                                 os.path.join(manuals, "man1", name + ".1"))
        with open(os.path.join(manuals, "man1", "vek-report.1")) as file:
            page = file.read()
        self.assertRegex(page, r'\.TH VEK-REPORT "1" "[^"]+" "vek-report \d+\.\d+\.\d+"')
        self.assertRegex(page, r"\n\.SH SYNOPSIS\n\.B vek-report\n")
        # Every option of the installed tool's help, each under its own heading.
        options = re.findall(r"^  (?:-\w, )?(--[a-z-]+)",
                             run(self.installed("bin", "vek-report"), "--help"), re.M)
        self.assertIn("--figures-dir", options)
        for option in options:
            roff = option.replace("-", "\\-")
            self.assertIn(f"\\fB{roff}\\fR", page)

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
        # The version is written into the installed script: no source tree tells it.
        version = run("vek-host", "--version", env=env).splitlines()[0]
        self.assertEqual(run("vek-report", "--version", env=env),
                         version.replace("vek-host", "vek-report") + "\n")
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
    parser.add_argument("--target", default="", help="the GNU triple of a cross build")
    parser.add_argument("--emulator", action="append", default=[])
    ARGS, rest = parser.parse_known_args()
    program = unittest.main(argv=[sys.argv[0], *rest], exit=False, verbosity=2)
    sys.exit(0 if program.result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
