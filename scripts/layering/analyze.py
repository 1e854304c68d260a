#!/usr/bin/env python3
"""Which product folder includes headers of which (by bare-name resolution)."""
import os, re, sys, collections
root = sys.argv[1] if len(sys.argv) > 1 else '.'
LIBS = ['app/core','app/services','app','include/proinclude/player','include/proinclude',
        'home/primaryclass','home','platform/av','platform/cef','platform/gamma','platform/oss',
        'platform/rtc','platform/sensors','platform/shell','platform/sysload','platform/volume',
        'mediacore','entity','common','cefview','webbridge','classroom','lesson','live',
        'playback','tools/shared','tools/setup','tools/copier','tools/logsend','tools/remover',
        'schoolserver','core','services']
def lib_of(path):
    for l in LIBS:
        if path == l or path.startswith(l + '/'):
            return l
    return None
headers = collections.defaultdict(list)
files = []
for dp, dn, fn in os.walk(root):
    rel = os.path.relpath(dp, root)
    if rel.startswith(('build', '.git', 'tests', 'bench')): continue
    for f in fn:
        if f.endswith(('.h', '.cpp')):
            p = os.path.normpath(os.path.join(rel, f))
            files.append(p)
            if f.endswith('.h'): headers[f].append(p)
inc = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)
edges = collections.defaultdict(set)
for p in files:
    src = lib_of(p)
    txt = open(os.path.join(root, p), errors='replace').read()
    for m in inc.finditer(txt):
        name = m.group(1)
        base = os.path.basename(name)
        cands = headers.get(base)
        if not cands:
            continue
        tgt = lib_of(cands[0])
        if len(cands) > 1:
            same = [c for c in cands if lib_of(c) == src]
            tgt = lib_of(same[0]) if same else lib_of(cands[0])
        if tgt != src:
            edges[(src, tgt)].add(p + ' -> ' + name)
verbose = '-v' in sys.argv
for (s, t), v in sorted(edges.items()):
    print(f'{s} -> {t}  ({len(v)})')
    if verbose:
        for x in sorted(v): print('     ', x)
dups = {k: v for k, v in headers.items() if len(v) > 1}
print('duplicate header names:', dups)
