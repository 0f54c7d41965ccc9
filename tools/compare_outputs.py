#!/usr/bin/env python3
"""Compares what two builds of RAPORIX write and show, byte for byte.

    tools/compare_outputs.py OLD NEW [--keep DIR]

OLD and NEW are each a build directory (holding raporix, make_demo and
sample_tables) or a git revision of this repository, which is then built
in a temporary tree. For each build, in a directory of its own:

  1. the demo set: make_demo makes DEMO01 (two centres keyed through the
     screens by the scripted secretary);
  2. the real binary in tmux at 80 x 25 opens DEMO01, prints every report
     of the print menu (each family, by race and by class, all subjects
     and single ones, the candidate list in both orders) to FAIL:CETAKAN,
     and runs "4. Proses Semula";
  3. a season: sample board tables of two centres, a new set SPM26 made
     and every candidate keyed through the form in tmux, then every report
     printed as in 2.

Every screen the script waits on is captured. Then every table, index,
.prn stream and PDF (its creation date removed) and the screens of one
build are compared with the other's. Exit status 0 when all are equal.
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, **kw)


def build(which, work):
    """A build directory for which: as given, or a revision built in work."""
    if os.path.isfile(os.path.join(which, 'raporix')):
        return os.path.abspath(which)
    src = os.path.join(work, 'src-' + which.replace('/', '_'))
    os.makedirs(src)
    archive = subprocess.run(['git', '-C', ROOT, 'archive', which], check=True,
                             stdout=subprocess.PIPE).stdout
    run(['tar', '-x', '-C', src], input=archive)
    out = os.path.join(src, 'build')
    run(['cmake', '-S', src, '-B', out, '-DCMAKE_BUILD_TYPE=RelWithDebInfo'],
        stdout=subprocess.DEVNULL)
    run(['cmake', '--build', out, '-j', str(os.cpu_count() or 2), '--target', 'raporix',
         'make_demo', 'sample_tables'], stdout=subprocess.DEVNULL)
    return out


class Tmux:
    """The program in a private tmux server, at exactly 80 x 25."""

    def __init__(self, binary, cwd, log):
        self.dir = tempfile.mkdtemp(prefix='raporix-compare-tmux-')
        conf = os.path.join(self.dir, 'tmux.conf')
        with open(conf, 'w') as f:
            f.write('set -g escape-time 10\n')
        self.base = ['tmux', '-S', os.path.join(self.dir, 'sock'), '-f', conf]
        self.log = log
        cmd = "cd '%s' && TERM=tmux-256color exec '%s'" % (cwd, binary)
        run(self.base + ['new-session', '-d', '-s', 'r', '-x', '80', '-y', '25', cmd])

    def close(self):
        subprocess.run(self.base + ['kill-server'], stderr=subprocess.DEVNULL)
        shutil.rmtree(self.dir, ignore_errors=True)

    def running(self):
        return subprocess.run(self.base + ['has-session', '-t', 'r'],
                              stderr=subprocess.DEVNULL).returncode == 0

    def screen(self):
        out = subprocess.run(self.base + ['capture-pane', '-p', '-t', 'r'],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout
        return out.decode('utf-8', 'replace')

    def cursor(self):
        out = subprocess.run(self.base + ['display', '-p', '-t', 'r', '#{cursor_y} #{cursor_x}'],
                             stdout=subprocess.PIPE, stderr=subprocess.DEVNULL).stdout.split()
        return (int(out[0]), int(out[1])) if len(out) == 2 else (-1, -1)

    def state(self):
        return self.screen(), self.cursor()

    def settled(self, before=None, log=True):
        """The screen once it has changed from `before` (when given) and
        then stays the same for a while; logged unless told not to."""
        for _ in range(100):
            if before is None or self.state() != before:
                break
            time.sleep(0.03)
        last, same = None, 0
        for _ in range(400):
            now = self.state()
            same = same + 1 if now == last else 0
            if same >= 3:
                break
            last = now
            time.sleep(0.05)
        if log:
            self.log.append('%s\n-- cursor %d,%d\n' % (last[0], last[1][0], last[1][1]))
        return last

    def keys(self, *keys, log=True):
        for k in keys:
            before = self.state()
            if len(k) == 1 or k.startswith('lit:'):
                run(self.base + ['send-keys', '-t', 'r', '-l', k[4:] if k.startswith('lit:') else k])
            else:
                run(self.base + ['send-keys', '-t', 'r', k])
            self.settled(before, log)

    def row(self, r):
        lines = self.screen().split('\n')
        return lines[r] if r < len(lines) else ''

    def wait(self, text, tries=200):
        for _ in range(tries):
            if text in self.screen():
                self.settled()
                return
            time.sleep(0.05)
        raise RuntimeError('the screen never showed %r:\n%s' % (text, self.screen()))


PRINT_MENU = '1. BIL. MATA PELAJARAN LULUS'
MAIN_MENU = '1. Analisis Data'


def at_print_menu(t):
    """The print menu waiting for its key (the cursor after a prompt)."""
    row, col = t.cursor()
    return 7 <= row <= 11 and col == 54 and PRINT_MENU in t.screen()


def answer_to_print_menu(t):
    """Enter through the questions and alerts until the print menu is back.
    The line on row 24 that says where a job went (a build that has it)
    is closed with a key the menu ignores. Only the menu is logged, so two
    builds compare whether or not they have that line."""
    for _ in range(10):
        if re.match(r'Laporan (disimpan|dihantar)', t.row(24)):
            t.keys('z', log=False)
            continue
        if at_print_menu(t):
            t.settled()
            return
        t.keys('Enter', log=False)
    raise RuntimeError('the print menu did not come back:\n%s\n%s' % (t.screen(), t.cursor()))


def print_everything(t, centre, last_number):
    """Every report of the print menu, from the main menu and back to it."""
    t.keys('2')
    t.wait(PRINT_MENU)
    runs = [
        ['1', 'Enter'],                     # pass counts by race and sex
        ['1', 'Right', 'Enter'],            # by class
        ['2'],                              # the 1A count
        ['3', 'Enter'],                     # every subject
        ['3', 'Right', 'Enter', 'Enter', 'Enter'],           # the first subject by race
        ['3', 'Right', 'Enter', 'Down', 'Down', 'Enter', 'Right', 'Enter'],  # the third by class
        ['4', 'Enter', 'lit:' + centre, 'lit:0001', 'lit:' + last_number],  # candidates by number
        ['4', 'Right', 'Enter', 'lit:0001', 'Enter', 'lit:9999', 'Enter'],  # by rank
    ]
    for keys in runs:
        t.keys(*keys)
        answer_to_print_menu(t)
    t.keys('5')
    t.wait(MAIN_MENU)


def open_and_print(binary, work, log):
    t = Tmux(binary, work, log)
    try:
        t.wait('RAPORIX VERSI 2001')
        t.keys('x')
        t.wait('2. Buka Fail')
        t.keys('2', 'lit:DEMO01', 'Enter')
        t.wait(MAIN_MENU)
        print_everything(t, 'JA101', '0060')
        t.keys('4')                          # Proses Semula
        t.wait('Data sudah diproses semula !')
        t.keys('Enter')
        t.wait(MAIN_MENU)
        t.keys('5')
        t.wait('3. Tamat')
        t.keys('3')
    finally:
        t.close()


def key_a_season(binary, work, log):
    t = Tmux(binary, work, log)
    grades = '1234567891223344556T7889'
    g = 0
    try:
        t.wait('RAPORIX VERSI 2001')
        t.keys('x')
        t.wait('1. Fail Baru')
        # The screens that only one of two builds shows, the scheme box and
        # the grades of a candidate absent from the whole examination, are
        # not logged.
        t.keys('1', 'lit:SPM26')
        t.keys('Enter', log=False)
        screen, _ = t.settled(log=False)
        if 'Skema gred bagi set ini ?' in screen:
            t.keys('Right', 'Enter', log=False)  # 1A to 9G, as a build without the box makes it
        t.settled()
        t.keys('lit:2')
        for centre in ('PUSAT1/', 'PUSAT2/'):
            t.wait('Direktori Fail Pendaftaran SPM Pusat ke-')
            t.keys('lit:' + centre, 'Enter')
        candidates = 0
        absent = False
        for _ in range(5000):
            screen, (row, col) = t.settled(log=not absent)
            lines = screen.split('\n')
            if MAIN_MENU in screen:
                break
            if len(lines) > 24 and 'Hendak edit data' in lines[24]:
                t.keys('T')
            elif row == 8 and col == 26 and 'Kehadiran:' in lines[8]:
                candidates += 1
                absent = candidates % 9 == 0
                t.keys('X' if absent else 'H', log=not absent)
            elif col == 53 and 10 <= row <= 21 and absent:
                t.keys('T', log=False)       # what a build that skips these stores
            elif col == 53 and 10 <= row <= 21:
                t.keys(grades[g % len(grades)])
                g += 1
            else:
                t.keys('Enter')              # an alert of the season
        t.wait(MAIN_MENU)
        print_everything(t, 'JA101', '0006')
        t.keys('5')
        t.wait('3. Tamat')
        t.keys('3')
    finally:
        t.close()


def outputs_of(build_dir, out):
    """The demo set and a season made by one build, in out."""
    demo = os.path.join(out, 'demo')
    run([os.path.join(build_dir, 'make_demo'), demo], stdout=subprocess.DEVNULL)
    screens = []
    try:
        open_and_print(os.path.join(build_dir, 'raporix'), demo, screens)
        season = os.path.join(out, 'season')
        os.makedirs(season)
        run([os.path.join(build_dir, 'sample_tables'), season, '2', '6', '26'],
            stdout=subprocess.DEVNULL)
        shutil.copy(os.path.join(demo, 'RAPORIX.CFG'), season)
        key_a_season(os.path.join(build_dir, 'raporix'), season, screens)
    finally:
        with open(os.path.join(out, 'screens.txt'), 'w') as f:
            f.write('\n'.join(screens))


def comparable(path):
    with open(path, 'rb') as f:
        data = f.read()
    if path.endswith('.pdf'):
        data = re.sub(rb'/CreationDate \(D:[^)]*\)', b'/CreationDate ()', data)
    if path.endswith('screens.txt'):
        # the banner's marquee turns with the clock, not with the keys
        data = re.sub(rb'\xe2\x94\x82[^\n]*(?:sebarang|seterusnya)[^\n]*\xe2\x94\x82', b'(marquee)', data)
    return data


def listing(out):
    """Relative path to file; a print job named by its report and the how
    many-th job of that report it is, instead of by the time."""
    files = {}
    for d, _, names in os.walk(out):
        stems = sorted({n[:-4] for n in names if n.endswith(('.prn', '.pdf'))})
        for n in names:
            rel = os.path.relpath(os.path.join(d, n), out)
            if n.endswith(('.prn', '.pdf')):
                report = re.sub(r'^\d{8}-\d{6}-', '', n[:-4])
                same = [t for t in stems if re.sub(r'^\d{8}-\d{6}-', '', t) == report]
                rel = os.path.join(os.path.relpath(d, out),
                                   '%s-%d%s' % (report, same.index(n[:-4]) + 1, n[-4:]))
            files[rel] = os.path.join(d, n)
    return files


# What a build with the A+-G scheme makes besides what it shares with one
# without: the demo's second season and the subjects it added to the master.
ONLY_WITH_SCHEMES = re.compile(r'^demo/(PUSAT[34]/|[A-Z_]*DEMO25\.DBF$)|(^|/)DATAMP\.DBF$')


def compare(a, b, skip=None):
    fa, fb = listing(a), listing(b)
    if skip:
        fa = {k: v for k, v in fa.items() if not skip.search(k)}
        fb = {k: v for k, v in fb.items() if not skip.search(k)}
    problems = []
    for rel in sorted(set(fa) | set(fb)):
        if rel not in fa or rel not in fb:
            problems.append('%s: only in %s' % (rel, 'the new build' if rel in fb else 'the old build'))
        elif comparable(fa[rel]) != comparable(fb[rel]):
            problems.append('%s: differs' % rel)
    kinds = {}
    for rel in fa:
        ext = os.path.splitext(rel)[1].upper() or rel
        kinds[ext] = kinds.get(ext, 0) + 1
    return problems, kinds


def main():
    ap = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    ap.add_argument('old')
    ap.add_argument('new')
    ap.add_argument('--keep', help='keep the outputs in this directory')
    ap.add_argument('--compare-only', action='store_true',
                    help='compare the outputs already in --keep DIR')
    args = ap.parse_args()
    work = args.keep or tempfile.mkdtemp(prefix='raporix-compare-')
    os.makedirs(work, exist_ok=True)
    try:
        outs = [os.path.join(work, 'old'), os.path.join(work, 'new')]
        if not args.compare_only:
            builds = [build(args.old, work), build(args.new, work)]
            for b, o in zip(builds, outs):
                shutil.rmtree(o, ignore_errors=True)
                os.makedirs(o)
                outputs_of(b, o)
        problems, kinds = compare(*outs, skip=ONLY_WITH_SCHEMES)
        summary = ', '.join('%d %s' % (n, k) for k, n in sorted(kinds.items()))
        for p in problems:
            print('BEZA', p)
        print('%s: %d files compared (%s), %d differ' %
              ('SAMA' if not problems else 'BERBEZA', sum(kinds.values()), summary, len(problems)))
        return 0 if not problems else 1
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == '__main__':
    sys.exit(main())
