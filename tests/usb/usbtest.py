#!/usr/bin/python3
"""The scenarios of scripts/test-usb: flasher-cli and the station in a QEMU guest, on Linux's own
ftdi_sio driver and udev, each adapter's other end a board-sim on the host.

One guest boots for all of them; each scenario says what it checked and ends PASS or FAIL (or
PENDING: an expected failure of a feature not built yet, named with the failure it shows), and the
run ends with "N passed, N failed".
"""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import time
import traceback

from guest import Bench, Guest, by_path, read_text

# The clocks' speed-up wherever timing is not the point. The board answers the break-in after a
# quiet second, which the guest's USB path must not stretch by more than the program's slack
# around it: at 5 that slack is 200 ms, which a loaded host's TCG guest keeps; at 20 it was not.
SCALE = 5
GONE_TEXT = 'исчез из системы'
SLOW_TEXT = 'задерживает каждый ответ табло'
PROGRAM_START = re.compile(r' req frame valid 19200 C90000')


def shape(wire_lines):
    """What two runs of one session share on the wire: direction, kind, status, line rate, each
    request's code and every frame's length; a timed raw burst counts once, however it was cut."""
    out, raw = [], False
    for line in wire_lines:
        f = line.split()
        if len(f) < 6:
            continue
        if f[2] == 'raw':
            if not raw:
                out.append('%s raw %s' % (f[1], f[4]))
            raw = True
            continue
        raw = False
        out.append('%s %s %s %s %s %d' % (f[1], f[2], f[3], f[4], f[5][:2] if f[1] == 'req' else '--', len(f[5])))
    return out


def count(board, pattern):
    rx = re.compile(pattern)
    return sum(1 for line in board.wire() if rx.search(line))


class Failed(Exception):
    pass


class Scenario:
    """One scenario's checks: every failed one is said; notes say what was seen besides."""

    def __init__(self):
        self.problems = []
        self.notes = []
        self.pending = None       # set with what is not built yet when a failure is that expected one

    def check(self, condition, text):
        if not condition:
            self.problems.append(text)
        return condition

    def need(self, condition, text):
        if not self.check(condition, text):
            raise Failed()

    def note(self, text):
        self.notes.append(text)


class Run:
    def __init__(self, args):
        self.tree = args.tree
        self.cli = os.path.join(self.tree, 'bin', 'flasher-cli')
        self.sim = os.path.join(self.tree, 'bin', 'board-sim')
        self.usb = os.path.join(self.tree, 'usb')
        self.files = os.path.join(self.usb, 'files')
        self.run_dir = os.path.join(self.usb, 'host')
        for folder in (self.files, self.run_dir):
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
        shutil.rmtree(os.path.join(self.usb, 'guest'), ignore_errors=True)
        shutil.copytree(os.path.join(args.source, 'guest'), os.path.join(self.usb, 'guest'))
        self.tools = os.path.join(self.usb, 'guest', 'tools.py')
        self.firmware = self.file('firmware.bin', b'Z' * 9747)
        # A 712-byte fonts file: header, 256 glyph offsets, 200 bytes of glyphs.
        self.fonts = self.file('fonts.gly', b'\x07\xff\x01\x20' + bytes(28) + b'\x00\x02' * 256 + b'U' * 200)
        self.image = args.guest
        self.guest = None
        self.bench = None
        self.serials = 0

    def file(self, name, data):
        path = os.path.join(self.files, name)
        with open(path, 'wb') as f:
            f.write(data)
        return path

    def boot(self):
        self.guest = Guest(self.tree, self.image, self.run_dir)
        self.guest.wait_ready()
        self.bench = Bench(self.guest, self.sim, self.run_dir, SCALE)

    def plug(self, port, name, *options):
        self.serials += 1
        return self.bench.plug(port, name, *options, serial='FLUSB%03d' % self.serials)

    def wait_port(self, port, timeout=30):
        """The adapter's tty name once udev has named it; raises if it never comes."""
        link = by_path(port)
        job = self.guest.run('for i in $(seq %d); do [ -e %s ] && break; sleep 0.05; done\n'
                             'udevadm settle; basename "$(readlink -f %s)"\n' % (timeout * 20, link, link),
                             'wait-port%d' % port, timeout + 30)
        name = job.out.strip()
        if not name.startswith('ttyUSB'):
            raise Failed('port %d: no adapter appeared in the guest' % port)
        return name

    def flasher(self, words, scale=SCALE):
        env = 'env FLASHER_CLOCK_SCALE=%d ' % scale if scale else ''
        return env + self.cli + ' ' + words

    def pull_all(self):
        self.bench.pull_all()

    def wait_until(self, condition, timeout, step=0.02):
        """Whether `condition` came true within `timeout` s; a guest that died ends the scenario."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if condition():
                return True
            if self.guest.exited():
                raise Failed(self.guest.exited())
            time.sleep(step)
        return condition()


# --- The scenarios -----------------------------------------------------------------------------

def ports_listing(run, s):
    board = run.plug(1, 'ports')
    tty = run.wait_port(1)
    job = run.guest.run(run.flasher('ports') + '\nls /dev/serial/by-id/', 'ports')
    s.check(job.status == 0, 'ports: exit %s' % job.status)
    line = next((l for l in job.out.splitlines() if l.startswith('/dev/' + tty)), '')
    s.check(re.match(r'/dev/%s\s+0403:6001\s+%s\s+QEMU USB SERIAL$' % (tty, board.serial), line),
            'ports: no line "/dev/%s  0403:6001  %s  QEMU USB SERIAL" in:\n%s' % (tty, board.serial, job.out))
    s.check('usb-QEMU_QEMU_USB_SERIAL_%s-if00-port0' % board.serial in job.out, 'no by-id link with the serial')
    s.note(line)


def reference_session(run):
    """The same service session on a pseudo-terminal on the host: its wire shape and its dump."""
    folder = os.path.join(run.run_dir, 'pty')
    os.makedirs(folder)
    wire = os.path.join(folder, 'wire')
    sim = subprocess.Popen([run.sim, '--clock-scale', str(SCALE), '--wire-log', wire], stdout=subprocess.PIPE)
    port = sim.stdout.readline().decode().strip()
    env = dict(os.environ, FLASHER_CLOCK_SCALE=str(SCALE))
    try:
        for words in session_commands(port, run, os.path.join(folder, 'block1.img')):
            status = subprocess.run([run.cli] + words, env=env, stdin=subprocess.DEVNULL,
                                    capture_output=True).returncode
            if status != 0:
                raise RuntimeError('the session on a pseudo-terminal failed: %s exit %d' % (' '.join(words), status))
    finally:
        sim.terminate()
        sim.wait()
    return shape(read_text(wire).splitlines()), open(os.path.join(folder, 'block1.img'), 'rb').read()


def session_commands(port, run, dump):
    return [['program', '--port', port, '--fonts', run.fonts, '--firmware', run.firmware],
            ['ramtest', '--port', port],
            ['--yes', 'loader', 'format', '--port', port],
            ['--yes', 'loader', 'write', '--port', port, '--block', '1', '--name', 'Табло 5', '--fonts', run.fonts,
             '--firmware', run.firmware],
            ['loader', 'list', '--port', port],
            ['loader', 'dump', '--port', port, '--block', '1', '--out', dump]]


def service_session(run, s):
    ref_shape, ref_dump = reference_session(run)
    board = run.bench.boards.get(1)
    if not board:
        board = run.plug(1, 'session')
        run.wait_port(1)
    formats_before = len(board.formats)
    dump = os.path.join(run.usb, 'jobs', 'block1.img')
    script = ''
    for words in session_commands(by_path(1), run, dump):
        quoted = ' '.join("'%s'" % w for w in words)
        script += run.flasher(quoted) + ' || { echo "exit $?: %s"; exit 1; }\n' % words[0 if words[0] != '--yes' else 1]
    job = run.guest.run(script, 'session', 180)
    s.need(job.status == 0, 'a command failed: %s\n%s' % (job.out.strip().splitlines()[-1:], job.err[-600:]))
    usb_shape = shape(board.wire())
    if not s.check(usb_shape == ref_shape, 'the wire log differs from the pty run\'s (%d against %d records)'
                   % (len(usb_shape), len(ref_shape))):
        for i, (a, b) in enumerate(zip(usb_shape, ref_shape)):
            if a != b:
                s.problems.append('first difference at record %d: %r, on a pty %r' % (i + 1, a, b))
                break
    s.note('%d wire records alike' % len(usb_shape))
    seen = board.formats[formats_before:]
    s.check('19200 8N2' in seen and '38400 8N2' in seen, 'the board saw the line as %s' % seen)
    s.note('line as the board saw it: %s' % ' -> '.join(seen))
    s.check(read_bytes(dump) == ref_dump, 'the dump of block 1 differs from the pty run\'s')
    s.check('Табло 5' in job.out, 'loader list does not show block 1')


def read_bytes(path):
    try:
        return open(path, 'rb').read()
    except OSError:
        return None


def latency_script(port, command):
    return ('lt=/sys/bus/usb-serial/devices/$(basename "$(readlink -f %s)")/latency_timer\n'
            'echo 16 >"$lt"; echo "before $(cat "$lt")"\n'
            '%s >/dev/null &\n'
            'pid=$!\n'
            'while kill -0 $pid 2>/dev/null; do echo "during $(cat "$lt")"; sleep 0.05; done\n'
            'wait $pid; echo "exit $?"\n' % (by_path(port), command))


def latency_lowered(run, s):
    run.pull_all()
    run.plug(2, 'latency')
    run.wait_port(2)
    job = run.guest.run(latency_script(2, run.flasher('program --port %s --firmware %s' % (by_path(2), run.firmware))),
                        'latency')
    s.check('before 16' in job.out, 'the timer was not 16 before the run: %s' % job.out.splitlines()[:1])
    s.check('exit 0' in job.out, 'program did not pass: %s' % job.out.splitlines()[-1:])
    during = sorted(set(re.findall(r'during (\d+)', job.out)))
    s.check('1' in during, 'the timer never read 1 while the program ran: %s' % during)
    s.check(SLOW_TEXT not in job.err, 'the program spoke of the adapter\'s latency: %s' % job.err[:300])
    s.note('latency_timer 16 -> %s while it ran; nothing said' % '/'.join(during))


def latency_refused(run, s):
    run.pull_all()
    run.plug(3, 'latency-refused')
    run.wait_port(3)
    refused = 'FLASHER_CLOCK_SCALE=%d python3 %s refuse-low-latency %s program --port %s --firmware %s' % (
        SCALE, run.tools, run.cli, by_path(3), run.firmware)
    job = run.guest.run(latency_script(3, refused), 'latency-refused')
    s.check('exit 0' in job.out, 'program did not pass: %s' % job.out.splitlines()[-1:])
    said = job.err.count(SLOW_TEXT)
    s.check(said == 1, 'the advice was said %d times:\n%s' % (said, job.err[:600]))
    s.check('на 16 мс' in job.err, 'the advice does not name the 16 ms timer')
    advised = re.search(r'echo 1 \| sudo tee (\S+?);', job.err)
    if s.check(advised, 'the advice gives no command'):
        # The command as advised (as root in the guest, so without sudo) must lower the timer.
        check = run.guest.run('echo 1 | tee %s >/dev/null && cat %s' % (advised.group(1), advised.group(1)), 'advice')
        s.check(check.out.strip() == '1', 'the advised command left the timer at %r' % check.out.strip())
        s.note('advice said once; "echo 1 | tee %s" set the timer to 1' % advised.group(1))


def pull_during_program(run, s):
    run.pull_all()
    board = run.plug(1, 'pull-program', '--pace')
    run.wait_port(1)
    job = run.guest.start(run.flasher('program --port %s --firmware %s' % (by_path(1), run.firmware)), 'pull-program')
    after = pull_mid_transfer(run, s, 1, board, job, r' req frame valid 19200 C9')
    s.note('pulled at block %d; port-gone line %s after device_del' % (count(board, r' C9'), after))


def pull_mid_transfer(run, s, port, board, job, request, job_timeout=30):
    """Pulls the adapter in `port` once its board has had 60 requests like `request`; `job` must end
    with 1 and say the port is gone within 1 s. Returns how long after the pull it said so."""
    s.need(run.wait_until(lambda: count(board, request) >= 60, 60), 'the transfer never got under way')
    pulled = run.bench.pull(port)
    said = job.wait_text(GONE_TEXT, timeout=10)
    job.wait(job_timeout)
    after = 'never' if said is None else '%.0f ms' % ((said - pulled) * 1000)
    s.check(job.status == 1, 'exit %s, not 1' % job.status)
    s.check(said is not None and said - pulled < 1.0, 'the port-gone line came %s' % after)
    return after


def pull_during_loader_write(run, s):
    run.pull_all()
    flash = os.path.join(run.run_dir, 'loader.flash')
    run.plug(2, 'loader-setup', '--flash', flash)
    run.wait_port(2)
    setup = run.guest.run(run.flasher('--yes loader format --port %s && ' % by_path(2)) + run.flasher(
        "--yes loader write --port %s --block 2 --name 'Было' --firmware %s" % (by_path(2), run.firmware)),
        'loader-setup')
    s.need(setup.status == 0, 'format and the first write failed: %s' % setup.err[-400:])
    run.bench.pull(2)
    board = run.plug(2, 'pull-loader-write', '--pace', '--flash', flash)
    run.wait_port(2)
    job = run.guest.start(run.flasher("--yes loader write --port %s --block 2 --name 'Стало' --firmware %s"
                                      % (by_path(2), run.firmware)), 'pull-loader-write')
    after = pull_mid_transfer(run, s, 2, board, job, r' req frame valid 38400 A6')
    run.plug(2, 'loader-after', '--flash', flash)
    run.wait_port(2)
    listing = run.guest.run(run.flasher('loader list --port %s' % by_path(2)), 'loader-list')
    s.check(listing.status == 0, 'loader list after the pull: exit %s %s' % (listing.status, listing.err[-300:]))
    block = next((l for l in listing.out.splitlines() if l.startswith('2 ')), '')
    s.check(re.match(r'2\s+(Было\s+\d+|<ПУСТО>)\s*$', block), 'block 2 after the pull: %r' % block)
    s.note('port-gone line %s after device_del; block 2 afterwards: %s' % (after, ' '.join(block.split())))


def pull_one_of_two(run, s):
    run.pull_all()
    a = run.plug(1, 'two-a', '--pace')
    b = run.plug(2, 'two-b', '--pace')
    run.wait_port(1)
    run.wait_port(2)
    log = os.path.join(run.usb, 'jobs', 'two.log')
    job = run.guest.start(run.flasher('program --port %s --port %s --firmware %s --log %s'
                                      % (by_path(1), by_path(2), run.firmware, log)), 'two-boards')
    after = pull_mid_transfer(run, s, 1, a, job, r' req frame valid 19200 C9', job_timeout=120)
    s.check(count(b, r' req frame valid 19200 CA') == 304, 'board B was not verified to its end')
    lines = [json.loads(l) for l in read_text(log).splitlines() if l.strip()]
    exits = {l.get('port'): l.get('exit') for l in lines}
    s.check(exits == {by_path(1): 1, by_path(2): 0}, 'the run log says %s' % exits)
    for l in lines:
        if l.get('port') == by_path(1) and not l.get('usb_serial'):
            s.note('known record defect: the pulled board\'s --log line has "usb_serial":"" (read after the run)')
    s.note('A: port-gone line %s after device_del; B finished' % after)


def station_cycles(run, s):
    run.pull_all()
    gone = run.guest.run('[ -e /dev/serial ] && echo there || echo gone', 'no-serial')
    s.note('at the start /dev/serial is %s' % gone.out.strip())
    cycles = 5
    station = run.file('four.station', ('[Job]\nFirmware=%s\nSettle=2000\n[Slots]\n' % run.firmware +
                                        ''.join('P%d=%s\n' % (p, by_path(p)) for p in range(1, 5))).encode())
    log = os.path.join(run.usb, 'jobs', 'station.log')
    # dash's `times`: the CPU the station used, user and system, on its second line.
    job = run.guest.start(run.flasher('station %s --log %s --boards %d' % (station, log, cycles * 5)) +
                          '\nstatus=$?\ntimes >station.times\nexit $status\n', 'station')
    wait_station_up(job, s)
    started = time.monotonic()
    records = {}

    def wait_records(slot, n, timeout=60):
        def enough():
            lines = [json.loads(l) for l in read_text(log).splitlines() if l.strip()]
            records.clear()
            for l in lines:
                records.setdefault(l.get('slot'), []).append(l)
            return len(records.get(slot, [])) >= n
        if not run.wait_until(enough, timeout, 0.05):
            raise Failed('slot %s: %d records, not %d, after %d s' % (slot, len(records.get(slot, [])), n, timeout))

    boards = []
    for cycle in range(cycles):
        p1 = run.plug(1, 'st%d-p1' % cycle)
        time.sleep(0.3)
        p2 = run.plug(2, 'st%d-p2' % cycle)
        p3 = run.plug(3, 'st%d-p3' % cycle, '--pace')
        time.sleep(0.2)
        p4 = run.plug(4, 'st%d-p4' % cycle)
        s.need(run.wait_until(lambda: count(p3, r' req frame valid 19200 C9') >= 40, 60), 'P3 never got under way')
        run.bench.pull(3)
        for slot in ('P1', 'P2', 'P3', 'P4'):
            wait_records(slot, cycle + 1 if slot != 'P2' else 2 * cycle + 1)
        run.bench.pull(2)
        p2b = run.plug(2, 'st%d-p2b' % cycle)
        wait_records('P2', 2 * cycle + 2)
        boards += [p1, p2, p3, p4, p2b]
        run.pull_all()
        vanished = run.guest.run('for i in $(seq 100); do [ -e /dev/serial/by-path ] || break; sleep 0.05; done\n'
                                 '[ -e /dev/serial/by-path ] && echo there || echo gone', 'all-out')
        s.check(vanished.out.strip() == 'gone',
                'cycle %d: /dev/serial/by-path still there with no adapter' % (cycle + 1))
    job.wait(60)
    shift = time.monotonic() - started
    s.check(job.status == 1, 'the station ended with %s, not the first failed (pulled) board\'s 1' % job.status)
    cpu = re.findall(r'(\d+)m([\d.]+)s', read_text(os.path.join(run.usb, 'jobs', 'station.times')))[2:]
    if cpu:
        seconds = sum(int(m) * 60 + float(sec) for m, sec in cpu)
        s.note('the station used %.1f s of the guest\'s processor in its %.0f s shift' % (seconds, shift))
    programmed = {b.name: count(b, PROGRAM_START.pattern) for b in boards}
    twice = [n for n, c in programmed.items() if c != 1]
    s.check(not twice, 'not programmed exactly once: %s' % {n: programmed[n] for n in twice})
    expected = {'P1': [0] * cycles, 'P2': [0] * (2 * cycles), 'P3': [1] * cycles, 'P4': [0] * cycles}
    got = {slot: [l.get('exit') for l in records.get(slot, [])] for slot in expected}
    if not s.check(got == expected, 'the records\' exit statuses: %s' % got):
        for slot, want in expected.items():
            for i, (record, status) in enumerate(zip(records.get(slot, []), want)):
                if record.get('exit') != status:
                    s.problems.append('%s, record %d: %r' % (slot, i + 1, record.get('text')))
    # One text for a pulled board whoever saw it go first, the link or the watch, with where it was.
    texts = [l.get('text', '') for l in records.get('P3', [])]
    where = [t for t in texts if re.match(r'Плата извлечена во время работы: [^,\n]+, \d+%\.', t)]
    s.check(len(where) == len(texts), 'pulled boards not recorded with the station\'s text, step and percentage: %r'
            % [t for t in texts if t not in where])
    if not any('usb_serial' in l for r in records.values() for l in r):
        s.note('known record defect: the station\'s records have no usb_serial')
    s.note('%d cycles, %d plugs, %d records' % (
        cycles, len(boards), sum(len(r) for slot, r in records.items() if slot)))


def wait_station_up(job, s):
    """Waits for the station's first line: a board plugged in before the station has looked at
    its slots is one found at the start, which it leaves alone."""
    s.need(job.wait_text('Станция ', '.out', 60), 'the station did not start: %s' % job.err[-300:])


def station_idle(run, s):
    """A station idle after its by-path folder came and went uses no processor, and takes the next plug."""
    run.pull_all()
    station = run.file('idle.station', ('[Job]\nFirmware=%s\nSettle=2000\n[Slots]\nP1=%s\n'
                                        % (run.firmware, by_path(1))).encode())
    log = os.path.join(run.usb, 'jobs', 'idle.log')
    job = run.guest.start(run.flasher('station %s --log %s --boards 2' % (station, log)) + ' &\n'
                          'echo $! >idle.pid\nwait $!\n', 'station-idle')
    wait_station_up(job, s)
    first = run.plug(1, 'idle-1')
    s.need(run.wait_until(lambda: '"slot"' in read_text(log), 60), 'the first board was not recorded')
    run.bench.pull(1)
    # USER_HZ ticks of the station's threads over 2 s with no adapter and no /dev/serial.
    idle = run.guest.run('while [ -e /dev/serial ]; do sleep 0.05; done\n'
                         'pid=$(cat idle.pid)\n'
                         'a=$(awk \'{ print $14 + $15 }\' /proc/$pid/stat)\nsleep 2\n'
                         'b=$(awk \'{ print $14 + $15 }\' /proc/$pid/stat)\necho $((b - a))\n', 'idle-cpu')
    ticks = int(idle.out.strip() or -1)
    s.check(0 <= ticks <= 20, 'idle for 2 s, the station used %d ticks of 10 ms' % ticks)
    second = run.plug(1, 'idle-2')
    job.wait(60)
    s.check(job.status == 0, 'the station ended with %s' % job.status)
    s.check(count(first, PROGRAM_START.pattern) == 1 and count(second, PROGRAM_START.pattern) == 1,
            'the boards were programmed %d and %d times' % (count(first, PROGRAM_START.pattern),
                                                          count(second, PROGRAM_START.pattern)))
    s.note('idle with /dev/serial gone: %d ticks of 10 ms in 2 s; the next plug programmed' % ticks)


def held_port(run, s):
    """A port held for a moment right after it appears: the station should wait it out."""
    run.pull_all()
    station = run.file('held.station', ('[Job]\nFirmware=%s\nSettle=300\n[Slots]\nP1=%s\n'
                                        % (run.firmware, by_path(1))).encode())
    log = os.path.join(run.usb, 'jobs', 'held.log')
    holder = run.guest.start('exec python3 %s hold %s 1.5' % (run.tools, by_path(1)), 'holder')
    # The station's lines stamped with the guest's uptime, to see whether it met the port held.
    stamped = ' | while IFS= read -r line; do read -r up rest </proc/uptime; echo "$up $line"; done\n'
    job = run.guest.start(run.flasher('station %s --log %s --boards 1' % (station, log), scale=0) + stamped, 'held')
    s.need(holder.wait_text('waiting', '.out', 60), 'the holder did not start: %s' % holder.err[-300:])
    wait_station_up(job, s)
    run.plug(1, 'held')
    holder.wait(60)
    job.wait(120)
    held = re.search(r'^(\S+) held', holder.out, re.M)
    let_go = re.search(r'^(\S+) let go', holder.out, re.M)
    work = re.search(r'^(\S+) P1: работа', job.out, re.M)
    s.need(held and let_go and work, 'no times to compare: holder %r, station %r' % (holder.out, job.out[-300:]))
    s.need(float(held.group(1)) < float(work.group(1)) < float(let_go.group(1)),
           'the station took the board at %s, not while the port was held (%s to %s): this run proves nothing'
           % (work.group(1), held.group(1), let_go.group(1)))
    s.note('the station took the board %.2f s after the port was held, %.2f s before it was let go'
           % (float(work.group(1)) - float(held.group(1)), float(let_go.group(1)) - float(work.group(1))))
    record = next((json.loads(l) for l in read_text(log).splitlines() if '"slot"' in l), {})
    if record.get('exit') != 0:
        s.problems.append('the board was not programmed: exit %s, %r' % (record.get('exit'), record.get('text')))
    else:
        s.note('the station waited it out and programmed the board')


# --- A bench set up by plugging: QEMU's usb-hub in port 4, its first three ports the sockets ---------

HUB_PORT = 4


def plug_hub(run):
    run.pull_all()
    run.guest.qmp('device_add', driver='usb-hub', id='hub', bus='xhci.0', port=str(HUB_PORT))
    return ['%d.%d' % (HUB_PORT, p) for p in (1, 2, 3)]


def pull_hub(run):
    run.pull_all()
    pulled = time.monotonic()
    run.guest.qmp('device_del', id='hub')
    run.guest.wait_event('DEVICE_DELETED', pulled, device='hub')


def learn_sockets(run, s, name, sockets):
    """station --learn --new-slots 3 on a file with a [Job] and a comment: an adapter plugged into
    each hub port and pulled as asked. Returns the station file and its learnt slots."""
    station = run.file(name + '.station', ('; the bench by the window\n[Job]\nFirmware=%s\nSettle=500\n'
                                           % run.firmware).encode())
    learn = run.guest.start(run.flasher('station %s --learn --new-slots 3' % station), name + '-learn')
    for i, socket in enumerate(sockets):
        s.need(run.wait_until(lambda: learn.out.count('Вставьте адаптер в гнездо') > i, 60),
               'socket %d was not asked for: %s %s' % (i + 1, learn.out[-300:], learn.err[-300:]))
        run.plug(socket, '%s-learn%d' % (name, i + 1))
        s.need(run.wait_until(lambda: learn.out.count('выньте адаптер') > i, 60),
               'the adapter in socket %d was not taken: %s' % (i + 1, learn.out[-300:]))
        run.bench.pull(socket)
    learn.wait(60)
    s.need(learn.status == 0, '--learn ended with %s: %s' % (learn.status, learn.err[-300:]))
    text = read_text(station)
    slots = re.findall(r'^(A\d)=(usb:[\d.:-]+)$', text, re.M)
    s.need(len(slots) == 3 and len({sock for _, sock in slots}) == 3, 'the file learnt: %r' % text)
    s.check(text.startswith('; the bench by the window\n[Job]\nFirmware='), 'the rest of the file not kept: %r' % text)
    return station, slots


def shift_on_learnt(run, s, name, station, sockets):
    """A station run on the learnt file: a board plugged into each socket, each programmed once."""
    log = os.path.join(run.usb, 'jobs', name + '.log')
    job = run.guest.start(run.flasher('station %s --log %s --boards 3' % (station, log)), name + '-station')
    wait_station_up(job, s)
    boards = [run.plug(socket, '%s-board%d' % (name, i + 1)) for i, socket in enumerate(sockets)]
    job.wait(180)
    s.check(job.status == 0, 'the station ended with %s: %s' % (job.status, job.err[-300:]))
    records = [json.loads(l) for l in read_text(log).splitlines() if l.strip()]
    exits = {r.get('slot'): r.get('exit') for r in records if r.get('slot')}
    s.check(exits == {'A1': 0, 'A2': 0, 'A3': 0}, 'the records: %s' % exits)
    programmed = [count(b, PROGRAM_START.pattern) for b in boards]
    s.check(programmed == [1, 1, 1], 'the boards were programmed %s times' % programmed)


def learn_on_hub(run, s):
    """--learn from plugs on three hub ports, then a shift on that file programs a board in each."""
    sockets = plug_hub(run)
    try:
        station, slots = learn_sockets(run, s, 'hub', sockets)
        shift_on_learnt(run, s, 'hub', station, sockets)
        s.note('learnt: %s' % ', '.join('%s=%s' % slot for slot in slots))
    finally:
        pull_hub(run)


def learn_without_links(run, s):
    """The same with udev's serial links masked: the slots are bound by the USB topology alone."""
    run.guest.run('mkdir -p /etc/udev/rules.d && : >/etc/udev/rules.d/60-serial.rules && '
                  'udevadm control --reload && rm -rf /dev/serial', 'mask-links')
    sockets = plug_hub(run)
    try:
        station, _ = learn_sockets(run, s, 'nolinks', sockets)
        shift_on_learnt(run, s, 'nolinks', station, sockets)
        links = run.guest.run('[ -e /dev/serial ] && echo there || echo gone', 'no-links')
        s.check(links.out.strip() == 'gone', '/dev/serial was made after all: the links were not masked')
    finally:
        pull_hub(run)
        run.guest.run('rm -f /etc/udev/rules.d/60-serial.rules && udevadm control --reload', 'unmask-links')


SCENARIOS = [
    ('ports', 'ports lists the adapter: USB ids and serial number', ports_listing),
    ('session', 'program with fonts, ramtest, loader format/write/list/dump on the by-path name', service_session),
    ('latency', 'latency timer 16: low latency set, 1 while it runs, nothing said', latency_lowered),
    ('latency-refused', 'low latency refused by the kernel: the advice once, its command works', latency_refused),
    ('pull-program', 'adapter pulled during the firmware transfer: exit 1, port-gone line < 1 s', pull_during_program),
    ('pull-loader-write', 'adapter pulled during loader write: exit 1, < 1 s, directory valid',
     pull_during_loader_write),
    ('pull-one-of-two', 'program --port A --port B, A pulled: exit 1, < 1 s, B finishes', pull_one_of_two),
    ('station', 'station, four by-path slots: plug/pull/pull-all/replug x5, each plug once, one record each',
     station_cycles),
    ('station-idle', 'station idle after /dev/serial came and went: no processor used, next plug taken',
     station_idle),
    ('held-port', 'station: a port held for 1.5 s right after it appears is waited out', held_port),
    ('learn-hub', 'station --learn on three usb-hub ports, then a shift programs a board in each', learn_on_hub),
    ('learn-no-links', 'the same with udev\'s serial links masked: slots by the USB topology alone',
     learn_without_links),
]


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument('--tree', required=True, help='the build folder (shared with the guest)')
    parser.add_argument('--guest', required=True, help='the folder of vmlinux and initrd.gz')
    parser.add_argument('--source', required=True, help='tests/usb')
    parser.add_argument('only', nargs='*', help='scenarios to run (default: all)')
    args = parser.parse_args()
    run = Run(args)
    chosen = [sc for sc in SCENARIOS if not args.only or sc[0] in args.only]
    passed = failed = pending = 0
    started = time.monotonic()
    try:
        run.boot()
        print('guest up in %.1f s' % (time.monotonic() - started), flush=True)
        for key, title, function in chosen:
            s = Scenario()
            t = time.monotonic()
            try:
                if run.guest.exited():
                    raise Failed('not run: ' + run.guest.exited())
                function(run, s)
            except Failed as e:
                if e.args:
                    s.problems.append(e.args[0])
            except Exception as e:   # a harness error fails the scenario, the others still run
                s.problems.append('%s: %s' % (type(e).__name__, e))
                s.problems.append(traceback.format_exc().strip().splitlines()[-3])
            verdict = 'PASS' if not s.problems else ('PENDING' if s.pending else 'FAIL')
            print('%-7s %-18s %s (%.1f s)' % (verdict, key, title, time.monotonic() - t), flush=True)
            for text in s.problems:
                print('          - ' + text.replace('\n', '\n            '))
            if s.pending and s.problems:
                print('          expected failure, not a pass: ' + s.pending)
            for text in s.notes:
                print('          ' + text)
            if verdict == 'PASS':
                passed += 1
            elif verdict == 'PENDING':
                pending += 1
            else:
                failed += 1
    except Exception as e:
        print('FAIL    guest: %s\n%s' % (e, run.guest.console_tail() if run.guest else ''))
        failed += 1
    finally:
        if run.bench:
            for board in run.bench.boards.values():
                board.stop()
        if run.guest:
            run.guest.stop()
    print('%.0f s with the guest' % (time.monotonic() - started))
    if pending:
        print('%d expected failure(s) of features not built yet (PENDING above), not counted as passed' % pending)
    print('%d passed, %d failed' % (passed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
