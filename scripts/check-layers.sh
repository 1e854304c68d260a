#!/usr/bin/env bash
# Checks that every layer only looks down. The layer order is KAVOLO_LAYERS in
# the top CMakeLists.txt, bottom first; each listed folder is one layer (a
# folder below another listed folder is a layer of its own, e.g. lesson/frame
# below lesson). Fails when
#   - a source of a layer includes a header of a layer listed after it, or
#     names a header of the tree without its folder ("videoform.h" instead of
#     "lesson/videoform.h") or by a path from its own folder ("../home/x.h");
#     quoted and angle-bracket includes count alike, and so do the <header>
#     entries of a layer's .ui forms (the generated code includes them);
#   - a layer's CMakeLists.txt links a library defined by a layer listed after
#     it, or adds a source folder of the tree as an include path.
# Generated headers (ui_*.h, *.moc) and headers of outside libraries are not
# the tree's and pass.
#
#   scripts/check-layers.sh [ROOT]         checks the tree at ROOT (default: this checkout)
#   scripts/check-layers.sh ROOT FILE...   checks only these files (paths from ROOT)
set -euo pipefail
root=${1:-"$(cd "$(dirname "$0")/.." && pwd)"}
shift || true
exec python3 - "$root" "$@" <<'PY'
import os
import re
import sys

root = os.path.abspath(sys.argv[1])
only = sys.argv[2:]

top = open(os.path.join(root, 'CMakeLists.txt'), encoding='utf-8').read()
m = re.search(r'set\(KAVOLO_LAYERS\b(.*?)\)', top, re.S)
if not m:
    sys.exit('check-layers: no set(KAVOLO_LAYERS ...) in CMakeLists.txt')
layers = []
for line in m.group(1).splitlines():
    line = line.split('#', 1)[0].strip()
    layers.extend(line.split())
rank = {folder: i for i, folder in enumerate(layers)}


def layer_of(path):
    """The listed folder a path from the root lies in (the deepest one)."""
    best = None
    for folder in layers:
        if path == folder or path.startswith(folder + '/'):
            if best is None or len(folder) > len(best):
                best = folder
    return best


# Every header of the layers, by path and by file name.
headers = {}
by_name = {}
sources = []
for folder in layers:
    for dp, dn, fn in os.walk(os.path.join(root, folder)):
        for f in fn:
            rel = os.path.relpath(os.path.join(dp, f), root).replace(os.sep, '/')
            if layer_of(rel) != folder:
                continue
            if f.endswith('.h'):
                headers[rel] = folder
                by_name.setdefault(f, []).append(rel)
            if f.endswith(('.h', '.cpp', '.c', '.ui')) or f == 'CMakeLists.txt':
                sources.append(rel)
if only:
    sources = [s for s in only if layer_of(s)]

errors = []
include = re.compile(r'^\s*#\s*include\s+(?:"([^"]+)"|<([^>]+)>)', re.M)
# A custom widget's header in a .ui form: uic writes an include of it.
ui_header = re.compile(r'<header(?:\s[^>]*)?>\s*([^<\s]+)\s*</header>')

# Which folder defines each library.
library_folder = {}
for folder in layers:
    cm = os.path.join(root, folder, 'CMakeLists.txt')
    if not os.path.exists(cm):
        errors.append(f'{folder}: listed in KAVOLO_LAYERS but has no CMakeLists.txt')
        continue
    text = open(cm, encoding='utf-8').read()
    for name in re.findall(r'kavolo_library\(\s*(\w+)', text):
        library_folder[name] = folder


def strip_comments(text):
    return '\n'.join(line.split('#', 1)[0] for line in text.splitlines())


for rel in sorted(sources):
    folder = layer_of(rel)
    path = os.path.join(root, rel)
    if not os.path.isfile(path):
        continue
    text = open(path, encoding='utf-8', errors='replace').read()
    if rel.endswith('CMakeLists.txt'):
        code = strip_comments(text)
        for lib in sorted(set(re.findall(r'kavolo::(\w+)', code)) |
                          set(re.findall(r'\bkavolo_(\w+)>', code))):
            target = library_folder.get(lib)
            if target and rank[target] > rank[folder]:
                errors.append(f'{rel}: links kavolo::{lib} of {target}/, a layer above {folder}/')
        for call in re.findall(r'target_include_directories\(([^)]*)\)', code):
            for source_dir in re.findall(r'\$\{(?:PROJECT_SOURCE_DIR|CMAKE_SOURCE_DIR|CMAKE_CURRENT_SOURCE_DIR)\}[^\s)]*', call):
                errors.append(f'{rel}: adds the source folder {source_dir} as an include path '
                              '(includes name their folder from the project root)')
        continue
    if rel.endswith('.ui'):
        names = ui_header.findall(text)
    else:
        names = [quoted or angled for quoted, angled in include.findall(text)]
    for name in names:
        parts = name.split('/')
        if '.' in parts or '..' in parts:
            # A path from the including file's folder: where it lands in the tree.
            landed = os.path.normpath(os.path.join(os.path.dirname(rel), name)).replace(os.sep, '/')
            if landed in headers:
                target = headers[landed]
                if rank[target] > rank[folder]:
                    errors.append(f'{rel}: includes "{name}" ({landed}) of {target}/, a layer above {folder}/')
                else:
                    errors.append(f'{rel}: includes "{name}" by a path from its own folder ("{landed}")')
            continue  # outside the tree
        if name in headers:
            target = headers[name]
        elif '/' not in name and name in by_name:
            errors.append(f'{rel}: includes "{name}" without its folder ("{by_name[name][0]}")')
            continue
        else:
            continue  # generated or an outside library's header
        if rank[target] > rank[folder]:
            errors.append(f'{rel}: includes "{name}" of {target}/, a layer above {folder}/')

if errors:
    print('Layer check failed (order: KAVOLO_LAYERS in CMakeLists.txt, bottom first):')
    for e in errors:
        print('  ' + e)
    sys.exit(1)
print(f'Layer check passed: {len(layers)} layers, {len(sources)} files.')
PY
