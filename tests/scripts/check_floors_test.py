#!/usr/bin/env python3
"""The floor check on a copy of the tree: passes as it is; fails, naming file:line, on an
include that goes up a floor or out to an outer ring, and on a folder that is on no floor."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), '..', '..'))
sys.path.insert(0, os.path.join(ROOT, 'scripts'))
import check_floors  # noqa: E402

SCRIPT = os.path.join(ROOT, 'scripts', 'check_floors.py')


class FloorCheckTest(unittest.TestCase):
    def setUp(self):
        """A fresh copy of what the check reads."""
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.root = tmp.name
        for f in check_floors.product_files(ROOT) + ['ARCHITECTURE.md', check_floors.ALLOWED]:
            os.makedirs(os.path.join(self.root, os.path.dirname(f)), exist_ok=True)
            shutil.copyfile(os.path.join(ROOT, f), os.path.join(self.root, f))

    def run_check(self):
        r = subprocess.run([sys.executable, SCRIPT, '--root', self.root], capture_output=True, text=True)
        return r.returncode, r.stdout

    def plant(self, path, line):
        """Puts `line` after the first line of `path`; returns the line number it lands on."""
        full = os.path.join(self.root, path)
        os.makedirs(os.path.dirname(full), exist_ok=True)
        lines = ['#pragma once']
        if os.path.exists(full):
            with open(full, encoding='utf-8') as f:
                lines = f.read().split('\n')
        lines.insert(1, line)
        with open(full, 'w', encoding='utf-8') as f:
            f.write('\n'.join(lines))
        return 2

    def test_the_tree_as_it_is_passes(self):
        rc, out = self.run_check()
        self.assertEqual(rc, 0, out)

    def test_each_wrong_arrow_fails_naming_file_and_line(self):
        cases = [
            # an include that goes up: the ground floor uses the main window
            ('common/clock.h', '#include "app/mainform.h"', 'app/ is not below common/'),
            # one floor up, from a subsystem into the one above it
            ('frame/workbench.h', '#include "config/config_records.h"', 'config/ is not below frame/'),
            # a core file of a folder uses a file of the engine ring of the same folder
            ('database/database_url.cpp', '#include "database/database_connection.h"',
             'a core file uses the engine ring'),
            # the programmer stands on common/ only
            ('programmer/hex_file.h', '#include "modbus/crc.h"', 'programmer/ stands on common only'),
        ]
        for path, include, why in cases:
            with self.subTest(path=path):
                self.setUp()
                line = self.plant(path, include)
                rc, out = self.run_check()
                self.assertEqual(rc, 1, out)
                self.assertIn('%s:%d: includes' % (path, line), out)
                self.assertIn(why, out)

    def test_a_folder_on_no_floor_fails(self):
        self.plant('attic/attic.h', '#include "common/clock.h"')
        rc, out = self.run_check()
        self.assertEqual(rc, 1, out)
        self.assertIn('attic/: on no floor', out)

    def test_an_allowed_arrow_passes_until_it_is_gone(self):
        self.plant('common/clock.h', '#include "app/mainform.h"')
        with open(os.path.join(self.root, check_floors.ALLOWED), 'a', encoding='utf-8') as f:
            f.write('common/clock.h -> app: moves elsewhere\n')
        rc, out = self.run_check()
        self.assertEqual(rc, 0, out)
        self.assertNotIn('common -> app', out)


if __name__ == '__main__':
    unittest.main()
