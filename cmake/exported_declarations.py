#!/usr/bin/env python3
"""Lists the functions that the exported headers declare, from clang's own
parse of them (its JSON syntax tree): the functions marked KTWI_API (extern
"C" ones too) and the members of the exported class. Prints CMake commands
that set, for i = 0 .. <prefix>_COUNT - 1 in declaration order:
  <prefix>_<i>_KIND        free, static (member) or member (non-static)
  <prefix>_<i>_C           TRUE for extern "C" functions
  <prefix>_<i>_SCOPE       "" or the class
  <prefix>_<i>_NAME        function name ("operator=" for the assignments)
  <prefix>_<i>_QUALIFIED   the name with its class
  <prefix>_<i>_SIGNATURE   "bool Ps_MiAttributes::F(int,double&)": typedefs
                           resolved, const after what it qualifies, no blanks
                           next to '*' and '&' (as the demanglers can be
                           brought to print it)
  <prefix>_<i>_POINTER     the type of a pointer to it, "bool (*)(int, double &)"
  <prefix>_<i>_OVERLOADED  TRUE when another declaration has the same qualified name
Usage: exported_declarations.py CLANG PREFIX CLASS HEADER...
"""
import json
import re
import subprocess
import sys


def fail(text):
    sys.exit(f"exported declarations: {text}")


# Typedefs of the headers, name -> meaning, from the tree.
typedefs = {}


def canonical(type_name):
    """'const unsigned short *' -> 'unsigned short const*'"""
    type_name = re.sub(r"\b(struct|enum|class|union)\s+", "", type_name)
    base, declarator = re.match(r"([^*&]*)(.*)", type_name).groups()
    words = " ".join(typedefs.get(word, word) for word in base.split()).split()
    if "const" in words:
        words.remove("const")
        words.append("const")
    text = " ".join(words)
    for token in re.findall(r"[*&]+|\w+", declarator):
        text += token if token[0] in "*&" else " " + token
    return text


def type_of(node):
    return node["type"].get("desugaredQualType", node["type"]["qualType"])


def declaration(node, kind, c, scope):
    function_type = node["type"]["qualType"]  # "bool (int, double &) const"
    name = node["name"]
    qualified = f"{scope}::{name}" if scope else name
    params = [canonical(type_of(p)) for p in node.get("inner", []) if p["kind"] == "ParmVarDecl"]
    returned = canonical(type_of(node).split("(", 1)[0].strip())
    signature = f"{returned} {qualified}({','.join(params)})"
    if function_type.endswith(" const"):
        signature += " const"
    pointer = "(*)" if kind != "member" else f"({scope}::*)"
    at = function_type.index("(")
    return {"KIND": kind, "C": "TRUE" if c else "FALSE", "SCOPE": scope, "NAME": name,
            "QUALIFIED": qualified, "SIGNATURE": signature,
            "POINTER": function_type[:at] + pointer + function_type[at:]}


def exported(node):
    return any(a["kind"] == "DLLExportAttr" for a in node.get("inner", []))


def read(clang, exported_class, headers):
    source = "".join(f'#include "{header}"\n' for header in headers)
    # For the Windows target with the library's own definitions, KTWI_API is
    # __declspec(dllexport), which the tree shows on every exported function.
    command = [clang, "-x", "c++", "-std=c++17", "--target=x86_64-w64-mingw32",
               "-DKTWI_BUILDING_LIBRARY", "-fsyntax-only", "-Xclang", "-ast-dump=json", "-"]
    result = subprocess.run(command, input=source, capture_output=True, text=True)
    if result.returncode != 0:
        fail(f"{' '.join(command)} failed:\n{result.stderr}")
    found = []
    tree = json.loads(result.stdout).get("inner", [])
    typedefs.update((n["name"], type_of(n)) for n in tree if n["kind"] == "TypedefDecl")
    for node in tree:
        if node["kind"] == "LinkageSpecDecl":
            found += [declaration(n, "free", True, "") for n in node.get("inner", [])
                      if n["kind"] == "FunctionDecl" and exported(n)]
        elif node["kind"] == "FunctionDecl" and exported(node):
            found.append(declaration(node, "free", False, ""))
        elif node["kind"] == "CXXRecordDecl" and node.get("name") == exported_class \
                and "inner" in node:
            for member in node["inner"]:
                if member.get("isImplicit") or member["kind"] in ("AccessSpecDecl",
                                                                  "DLLExportAttr"):
                    continue
                if member["kind"] != "CXXMethodDecl":
                    fail(f"{exported_class}: only static members and the assignments may be "
                         f"exported, not the {member['kind']} {member.get('name', '')}")
                static = member.get("storageClass") == "static"
                if not static and member["name"] != "operator=":
                    fail(f"{exported_class}::{member['name']} is not static")
                found.append(declaration(member, "static" if static else "member", False,
                                         exported_class))
    if not found:
        fail(f"no exported declarations in {' '.join(headers)}")
    names = [d["QUALIFIED"] for d in found]
    for d in found:
        d["OVERLOADED"] = "TRUE" if names.count(d["QUALIFIED"]) > 1 else "FALSE"
    return found


def main():
    if len(sys.argv) < 5:
        fail(__doc__)
    clang, prefix, exported_class, headers = sys.argv[1], sys.argv[2], sys.argv[3], sys.argv[4:]
    found = read(clang, exported_class, headers)
    print(f"set({prefix}_COUNT {len(found)})")
    for i, d in enumerate(found):
        for field, value in d.items():
            print(f"set({prefix}_{i}_{field} [=[{value}]=])")


main()
