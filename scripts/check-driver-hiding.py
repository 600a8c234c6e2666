#!/usr/bin/env python3
"""Fails when a class of the analyser layer hides a member of one of its bases.

    python3 scripts/check-driver-hiding.py ROOT [HEADER...]

A driver that declares a data member (static or not) with the name of one of its base's, or a
function with the name of a base's non-virtual one, keeps two of the same thing: the code that holds
the base pointer (the engine) reads the base's, the driver writes its own, and each sees a different
state. Declaring the driver's function `virtual` changes nothing: the base's call through its own
pointer still reaches its own. Only a function that some base already declares virtual is
overridden, which is not hiding. The classes are read from clang's syntax tree of the headers
(every header under ROOT/analyzers when none is given), so that the check sees what the compiler
sees. Prints one line per hidden member and exits 1 when there is any, 2 when the headers could not
be read.
"""

import json
import os
import shutil
import subprocess
import sys
import tempfile


def clang():
    for name in ("clang++", "clang++-16", "clang++-15", "clang++-14"):
        path = shutil.which(name)
        if path:
            return path
    return None


def dump(root, headers):
    with tempfile.NamedTemporaryFile("w", suffix=".cpp", delete=False) as unit:
        for header in headers:
            unit.write('#include "%s"\n' % os.path.abspath(header))
        name = unit.name
    try:
        result = subprocess.run(
            [clang(), "-std=c++20", "-fsyntax-only", "-I", root, "-Xclang", "-ast-dump=json",
             "-Xclang", "-ast-dump-filter=orv::", name],
            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, check=False)
    finally:
        os.unlink(name)
    if result.returncode != 0:
        sys.stderr.write(result.stderr)
        return None
    # The filter prints one tree per declaration it matched, one after another.
    decoder = json.JSONDecoder()
    text = result.stdout
    trees = []
    at = 0
    while True:
        while at < len(text) and text[at] != "{":
            at += 1
        if at >= len(text):
            break
        tree, at = decoder.raw_decode(text, at)
        trees.append(tree)
    return trees


def strip_type(name):
    for prefix in ("class ", "struct "):
        if name.startswith(prefix):
            name = name[len(prefix):]
    return name.split("<")[0]


class Record:
    def __init__(self, name, node):
        self.name = name
        self.file = node.get("loc", {}).get("file", "")
        self.bases = [strip_type(b["type"]["qualType"]) for b in node.get("bases", [])]
        self.fields = set()
        # Static data members: a second copy all the same, of the class rather than of each object.
        self.statics = set()
        # name -> virtual (any declaration of that name being virtual makes it so)
        self.methods = {}
        for member in node.get("inner", []):
            if member.get("isImplicit"):
                continue
            kind = member.get("kind")
            member_name = member.get("name", "")
            if kind == "FieldDecl" and member_name:
                self.fields.add(member_name)
            elif kind == "VarDecl" and member_name:
                self.statics.add(member_name)
            elif kind == "CXXMethodDecl" and not member_name.startswith("operator"):
                virtual = member.get("virtual", False) or bool(member.get("inner")) and any(
                    i.get("kind") == "OverrideAttr" for i in member["inner"])
                self.methods[member_name] = self.methods.get(member_name, False) or virtual


def records(trees):
    found = {}

    def walk(node, scope):
        kind = node.get("kind")
        if kind == "NamespaceDecl":
            scope = scope + [node.get("name", "")]
        elif kind == "CXXRecordDecl" and node.get("completeDefinition") and node.get("name"):
            name = "::".join(scope + [node["name"]])
            found.setdefault(name, Record(name, node))
            scope = scope + [node["name"]]
        for child in node.get("inner", []):
            walk(child, scope)

    for tree in trees:
        # A matched class comes alone, without the namespaces around it: its name is qualified by
        # the filter, which only matches inside orv.
        walk(tree, ["orv"] if tree.get("kind") != "NamespaceDecl" else [])
    return found


def ancestors(name, known, seen=None):
    seen = seen if seen is not None else set()
    for base in known[name].bases if name in known else []:
        if base not in seen:
            seen.add(base)
            yield base
            yield from ancestors(base, known, seen)


def is_virtual(name, method, known):
    """Whether `method` is virtual in class `name`: declared so there or in any of its bases (an
    override need not say so)."""
    if known[name].methods.get(method, False):
        return True
    return any(known[base].methods.get(method, False) for base in ancestors(name, known) if base in known)


def main(argv):
    if len(argv) < 2:
        sys.stderr.write(__doc__)
        return 2
    root = os.path.abspath(argv[1])
    headers = argv[2:]
    if not headers:
        headers = sorted(os.path.join(folder, f) for folder, _, files in os.walk(os.path.join(root, "analyzers"))
                         for f in files if f.endswith(".h"))
    if clang() is None:
        sys.stderr.write("check-driver-hiding: no clang++ to read the headers with\n")
        return 2
    trees = dump(root, headers)
    if trees is None:
        return 2
    known = records(trees)
    faults = []
    for name, record in sorted(known.items()):
        data = record.fields | record.statics
        for base_name in ancestors(name, known):
            base = known.get(base_name)
            if base is None:
                continue
            base_data = base.fields | base.statics
            for field in sorted(data & (base_data | set(base.methods))):
                faults.append("%s: %s::%s hides %s::%s" % (record.file, name, field, base_name, field))
            for method in sorted(record.methods):
                if method in base_data:
                    faults.append("%s: %s::%s() hides %s::%s" % (record.file, name, method, base_name, method))
                elif method in base.methods and not is_virtual(base_name, method, known):
                    faults.append("%s: %s::%s() hides the non-virtual %s::%s()" %
                                  (record.file, name, method, base_name, method))
    for fault in faults:
        print(fault)
    if not known:
        sys.stderr.write("check-driver-hiding: no class found in the headers\n")
        return 2
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
