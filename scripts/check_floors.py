#!/usr/bin/env python3
"""The floor check: a folder is one floor; nothing in it is used by a folder below.

Reads the floor order from ARCHITECTURE.md (the indented lines after "<!-- floors -->", lowest
floor first; "X on A B" is a program of its own that stands on A and B only), the `#include "..."`
lines of the product sources (every top folder but tests/, bench/, sim/, scripts/, packaging/,
docs/, cmake/) and the rings' source lists (the files each CMakeLists.txt gives ktzrpn_common,
ktzrpn_core, ktzrpn_engine, ktzrpn_windows and ktzrpn_common_widgets). Fails, naming file:line, on
  - an include of a folder on a higher floor, or of another folder on the same floor;
  - an include of a file of an outer ring (common < core < engine < windows);
  - a product folder that is on no floor;
unless the arrow is in scripts/floors_allowed.txt ("FROM -> TO: reason", FROM and TO a folder or
a file). Exit 0 when nothing fails.
  check_floors.py [--root DIR]
"""
import argparse
import os
import re
import subprocess
import sys

NOT_PRODUCT = {'tests', 'bench', 'sim', 'scripts', 'packaging', 'docs', 'cmake'}
SOURCE_ENDS = ('.cpp', '.h')
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"')
RINGS = {'ktzrpn_common': 0, 'ktzrpn_core': 1, 'ktzrpn_engine': 2, 'ktzrpn_windows': 3,
         'ktzrpn_common_widgets': 3}
RING_NAMES = ['common', 'core', 'engine', 'windows']
CMAKE_LIST = re.compile(r'\b(?:target_sources|add_library)\s*\(\s*(\w+)([^)]*)\)', re.S)
FLOORS_MARK = '<!-- floors -->'
ALLOWED = 'scripts/floors_allowed.txt'


def product_files(root):
    try:
        out = subprocess.check_output(['git', '-C', root, 'ls-files', '--cached', '--others',
                                       '--exclude-standard'], text=True, stderr=subprocess.DEVNULL).split('\n')
    except (OSError, subprocess.CalledProcessError):
        out = []
        for top, dirs, names in os.walk(root):
            dirs[:] = [d for d in dirs if not d.startswith('.') and not d.startswith('build')]
            out += [os.path.relpath(os.path.join(top, n), root) for n in names]
    return sorted(f for f in out if '/' in f and not f.startswith('.') and f.split('/')[0] not in NOT_PRODUCT
                  and os.path.isfile(os.path.join(root, f)))


def read_floors(root):
    """(floor of each folder, the folders each program of its own stands on)."""
    path = os.path.join(root, 'ARCHITECTURE.md')
    lines = open(path, encoding='utf-8').read().split('\n')
    if FLOORS_MARK not in [l.strip() for l in lines]:
        sys.exit('ARCHITECTURE.md: no "%s" block with the floor order' % FLOORS_MARK)
    at = [l.strip() for l in lines].index(FLOORS_MARK) + 1
    while at < len(lines) and not lines[at].strip():
        at += 1
    floor, standsOn, level = {}, {}, 0
    while at < len(lines) and lines[at].startswith('    ') and lines[at].strip():
        words = lines[at].replace(',', ' ').split()
        if 'on' in words:
            k = words.index('on')
            for w in words[:k]:
                standsOn[w] = set(words[k + 1:])
        else:
            for w in words:
                floor[w] = level
            level += 1
        at += 1
    return floor, standsOn


def read_rings(root, files):
    ring = {}
    for f in files:
        if os.path.basename(f) != 'CMakeLists.txt':
            continue
        folder = os.path.dirname(f)
        text = re.sub(r'#[^\n]*', '', open(os.path.join(root, f), encoding='utf-8').read())
        for m in CMAKE_LIST.finditer(text):
            if m.group(1) not in RINGS:
                continue
            for word in m.group(2).split():
                if word.endswith(SOURCE_ENDS) and '$' not in word:
                    ring[os.path.normpath(os.path.join(folder, word))] = RINGS[m.group(1)]
    return ring


def read_allowed(root):
    allowed, problems = [], []
    path = os.path.join(root, ALLOWED)
    if not os.path.exists(path):
        return allowed, problems
    for n, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.strip()
        if not line or line.startswith('#'):
            continue
        m = re.match(r'^(\S+)\s*->\s*(\S+)\s*:\s*(\S.*)$', line)
        if not m:
            problems.append('%s:%d: not "FROM -> TO: reason"' % (ALLOWED, n))
            continue
        allowed.append([m.group(1), m.group(2), '%s:%d' % (ALLOWED, n), False])
    return allowed, problems


def is_allowed(allowed, src, dst):
    for a in allowed:
        if a[0] in (src, src.split('/')[0]) and a[1] in (dst, dst.split('/')[0]):
            a[3] = True
            return True
    return False


def check(root):
    files = product_files(root)
    floor, standsOn = read_floors(root)
    ring = read_rings(root, files)
    allowed, problems = read_allowed(root)
    known = set(files)
    folders = sorted({f.split('/')[0] for f in files if f.endswith(SOURCE_ENDS)})
    for d in folders:
        if d not in floor and d not in standsOn:
            problems.append('%s/: on no floor (add it to the floors of ARCHITECTURE.md)' % d)
    for f in files:
        if not f.endswith(SOURCE_ENDS):
            continue
        src = f.split('/')[0]
        for n, line in enumerate(open(os.path.join(root, f), encoding='utf-8', errors='replace'), 1):
            m = INCLUDE.match(line)
            if not m or m.group(1) not in known:
                continue
            inc = m.group(1)
            dst = inc.split('/')[0]
            where = '%s:%d: includes "%s"' % (f, n, inc)
            if dst != src and not is_allowed(allowed, f, inc):
                if src in standsOn:
                    if dst not in standsOn[src]:
                        problems.append('%s: %s/ stands on %s only' % (where, src, ', '.join(sorted(standsOn[src]))))
                elif dst in standsOn or floor.get(dst, -1) >= floor.get(src, -1):
                    problems.append('%s: %s/ is not below %s/' % (where, dst, src))
            if f in ring and inc in ring and ring[inc] > ring[f] and not is_allowed(allowed, f, inc):
                problems.append('%s: a %s file uses the %s ring' % (where, RING_NAMES[ring[f]], RING_NAMES[ring[inc]]))
    unused = [a for a in allowed if not a[3]]
    return problems, unused


def main():
    p = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    p.add_argument('--root', default=os.path.join(os.path.dirname(os.path.abspath(__file__)), '..'))
    args = p.parse_args()
    problems, unused = check(os.path.abspath(args.root))
    for a in unused:
        print('%s: %s -> %s is no longer used: remove it' % (a[2], a[0], a[1]))
    for line in problems:
        print(line)
    if problems:
        print('floor check: %d arrow(s) against the floors or the rings' % len(problems))
        return 1
    print('floor check: every include goes down')
    return 0


if __name__ == '__main__':
    sys.exit(main())
