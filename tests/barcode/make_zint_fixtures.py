#!/usr/bin/env python3
"""Writes the module rows that zint draws for every Zint("<options>",
"<data>") of a test source, as a header the test includes. The build runs it
(tests/barcode/CMakeLists.txt), so the fixtures come from the zint installed.

usage: make_zint_fixtures.py <zint> <test source> <header to write>
"""
import os
import re
import subprocess
import sys

zint, source, header = sys.argv[1:4]
text = open(source, encoding="utf-8").read()
literal = r'"((?:[^"\\]|\\.)*)"'
calls = re.findall(r"Zint\(\s*" + literal + r"\s*,\s*" + literal + r"\s*\)", text)


def unescaped(s):
    # The test writes only \\ and \" in its literals.
    return re.sub(r"\\(.)", r"\1", s)


def quoted(s):
    return '"' + s.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


rows = []
for options, data in sorted(set(calls)):
    options, data = unescaped(options), unescaped(data)
    out = subprocess.run([zint, *options.split(), "--dump", "-d", data], capture_output=True,
                         text=True)
    if out.returncode != 0 or not out.stdout.strip():
        sys.exit(f"zint {options} -d {data!r}: {out.stderr.strip()}")
    dump = "\n".join(line.strip() for line in out.stdout.strip().splitlines())
    rows.append(f"      {{{{{quoted(options)}, {quoted(data)}}}, {quoted(dump)}}},")

body = "\n".join([
    "#pragma once",
    "// Module rows of zint --dump for the Zint() fixtures of " + os.path.basename(source) + ",",
    "// written by make_zint_fixtures.py at build time.",
    "",
    "#include <map>",
    "#include <string>",
    "#include <utility>",
    "",
    "inline const std::map<std::pair<std::string, std::string>, std::string>& ZintDumps() {",
    "  static const std::map<std::pair<std::string, std::string>, std::string> dumps = {",
    *rows,
    "  };",
    "  return dumps;",
    "}",
    "",
])
os.makedirs(os.path.dirname(os.path.abspath(header)), exist_ok=True)
temporary = header + ".tmp"
with open(temporary, "w", encoding="utf-8") as f:
    f.write(body)
os.replace(temporary, header)
