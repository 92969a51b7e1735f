"""The host's side of the test guest: QEMU under TCG with the host's /usr and /etc read-only and the
build tree read-write over 9p, its console in a file, a job channel on its second serial port,
QMP to plug and pull emulated FTDI adapters, and the simulated boards behind them.

Only the Python standard library: the script runs on a bare Debian with python3.
"""
import fcntl
import json
import os
import re
import shutil
import signal
import socket
import struct
import subprocess
import termios
import threading
import time

XHCI_PCI = '0000:00:04.0'


def by_path(port):
    """The udev name of the adapter in USB port `port` (1-4) of the guest's xHCI controller."""
    return '/dev/serial/by-path/pci-%s-usb-0:%d:1.0-port0' % (XHCI_PCI, port)


class Guest:
    def __init__(self, tree, image, run_dir, memory=512):
        self.tree = tree
        self.run_dir = run_dir
        self.jobs = os.path.join(tree, 'usb', 'jobs')
        shutil.rmtree(self.jobs, ignore_errors=True)
        os.makedirs(self.jobs)
        self.lock = threading.Condition()
        self.done = {}            # job id -> exit status
        self.events = []          # (host time, QMP event)
        self.replies = []
        self.ready = False
        self.job_count = 0
        self.qmp_path = os.path.join(run_dir, 'qmp.sock')
        self.ctl_path = os.path.join(run_dir, 'ctl.sock')
        for path in (self.qmp_path, self.ctl_path):
            if os.path.exists(path):
                os.unlink(path)
        self.console = os.path.join(run_dir, 'console.log')
        virtfs = 'local,path=%s,mount_tag=%s,security_model=none,multidevs=remap%s'
        command = [
            'qemu-system-x86_64', '-accel', 'tcg,tb-size=64', '-M', 'q35', '-m', str(memory), '-smp', '1',
            '-nodefaults', '-display', 'none', '-no-reboot',
            '-kernel', os.path.join(image, 'vmlinux'), '-initrd', os.path.join(image, 'initrd.gz'),
            '-append', 'console=ttyS0 quiet panic=-1 usbtest.tree=%s' % tree,
            '-chardev', 'file,id=console,path=%s' % self.console, '-serial', 'chardev:console',
            '-chardev', 'socket,id=control,path=%s,server=on,wait=off' % self.ctl_path, '-serial', 'chardev:control',
            '-qmp', 'unix:%s,server=on,wait=off' % self.qmp_path,
            '-device', 'qemu-xhci,id=xhci,addr=04.0',
            '-virtfs', virtfs % ('/usr', 'husr', ',readonly=on'),
            '-virtfs', virtfs % ('/etc', 'hetc', ',readonly=on'),
            '-virtfs', virtfs % (tree, 'htree', ''),
        ]
        self.proc = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=open(os.path.join(run_dir, 'qemu.err'), 'w'))
        self.qmp_file = self._connect(self.qmp_path).makefile('rwb', buffering=0)
        json.loads(self.qmp_file.readline())   # the greeting
        threading.Thread(target=self._read_qmp, daemon=True).start()
        self.qmp('qmp_capabilities')
        self.control = self._connect(self.ctl_path)
        threading.Thread(target=self._read_control, daemon=True).start()

    def _connect(self, path):
        deadline = time.monotonic() + 30
        while True:
            s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            try:
                s.connect(path)
                return s
            except OSError:
                s.close()
                if time.monotonic() > deadline or self.proc.poll() is not None:
                    raise RuntimeError('QEMU did not start: ' + self.qemu_errors())
                time.sleep(0.05)

    def qemu_errors(self):
        try:
            return open(os.path.join(self.run_dir, 'qemu.err')).read().strip()
        except OSError:
            return ''

    def console_tail(self, lines=20):
        try:
            return '\n'.join(open(self.console, errors='replace').read().splitlines()[-lines:])
        except OSError:
            return ''

    def _read_qmp(self):
        for raw in self.qmp_file:
            message = json.loads(raw)
            with self.lock:
                if 'event' in message:
                    self.events.append((time.monotonic(), message))
                else:
                    self.replies.append(message)
                self.lock.notify_all()

    def _read_control(self):
        for raw in self.control.makefile('rb'):
            words = raw.decode(errors='replace').split()
            with self.lock:
                if words[:2] == ['guest', 'ready']:
                    self.ready = True
                elif len(words) == 3 and words[0] == 'done':
                    self.done[words[1]] = int(words[2])
                self.lock.notify_all()

    def _wait(self, predicate, timeout, what):
        deadline = time.monotonic() + timeout
        with self.lock:
            while not predicate():
                left = deadline - time.monotonic()
                if left <= 0 or self.proc.poll() is not None:
                    raise TimeoutError('%s (%s)' % (what, self.exited() or 'no answer in %d s' % timeout))
                self.lock.wait(min(left, 1.0))

    def exited(self):
        """How QEMU ended, or None while it runs."""
        status = self.proc.poll()
        if status is None:
            return None
        if status < 0:
            return 'QEMU was killed by signal %d%s' % (-status, ' (a crash)' if -status == signal.SIGSEGV else '')
        return 'QEMU exited with %d' % status

    def wait_ready(self, timeout=180):
        self._wait(lambda: self.ready, timeout, 'the guest did not come up')

    def qmp(self, command, **arguments):
        message = {'execute': command}
        if arguments:
            message['arguments'] = arguments
        with self.lock:
            self.qmp_file.write(json.dumps(message).encode() + b'\n')
        self._wait(lambda: self.replies, 30, 'QMP %s' % command)
        with self.lock:
            reply = self.replies.pop(0)
        if 'error' in reply:
            raise RuntimeError('QMP %s: %s' % (command, reply['error'].get('desc')))
        return reply.get('return')

    def wait_event(self, name, after, timeout=30, **data):
        def seen():
            return any(t >= after and e['event'] == name and
                       all(e.get('data', {}).get(k) == v for k, v in data.items()) for t, e in self.events)
        self._wait(seen, timeout, 'QMP event %s %s' % (name, data))

    # --- jobs: shell scripts run by the guest's runner ---
    def start(self, script, name='job'):
        self.job_count += 1
        job = '%02d-%s' % (self.job_count, name)
        with open(os.path.join(self.jobs, job + '.sh'), 'w') as f:
            f.write('set -u\n' + script)
        with self.lock:
            self.control.sendall(('run %s\n' % job).encode())
        return Job(self, job)

    def run(self, script, name='job', timeout=120):
        return self.start(script, name).wait(timeout)

    def stop(self):
        if self.proc.poll() is None:
            try:
                self.control.sendall(b'quit\n')
                self.proc.wait(20)
            except (OSError, subprocess.TimeoutExpired):
                self.proc.kill()
                self.proc.wait()


class Job:
    def __init__(self, guest, job):
        self.guest = guest
        self.id = job
        self.status = None

    def path(self, suffix):
        return os.path.join(self.guest.jobs, self.id + suffix)

    def wait(self, timeout=120):
        self.guest._wait(lambda: self.id in self.guest.done, timeout, 'guest job %s' % self.id)
        self.status = self.guest.done[self.id]
        return self

    def finished(self):
        with self.guest.lock:
            return self.id in self.guest.done

    @property
    def out(self):
        return read_text(self.path('.out'))

    @property
    def err(self):
        return read_text(self.path('.err'))

    def wait_text(self, text, suffix='.err', timeout=30):
        """Host time at which `text` appeared in the job's output file (polled every 5 ms)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if text in read_text(self.path(suffix)):
                return time.monotonic()
            time.sleep(0.005)
        return None


def read_text(path):
    try:
        with open(path, 'rb') as f:
            return f.read().decode('utf-8', 'replace')
    except OSError:
        return ''


SPEEDS = {getattr(termios, n): n[1:] for n in dir(termios) if re.fullmatch(r'B\d+', n)}


def line_format(fd):
    """'19200 8N2': the line rate and format set on a terminal, as the guest's driver set it."""
    _, _, cflag, _, _, ospeed, _ = termios.tcgetattr(fd)
    bits = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}[cflag & termios.CSIZE]
    parity = 'N' if not cflag & termios.PARENB else ('O' if cflag & termios.PARODD else 'E')
    return '%s %d%s%d' % (SPEEDS.get(ospeed, ospeed), bits, parity, 2 if cflag & termios.CSTOPB else 1)


class Board:
    """A board-sim process on the host; its pseudo-terminal is the backend of one adapter.

    QEMU copies the line settings the guest gives the adapter onto the terminal, so a thread samples
    them as the board sees them."""

    def __init__(self, sim, run_dir, name, clock_scale, *options):
        self.name = name
        self.wire_log = os.path.join(run_dir, name + '.wire')
        for path in (self.wire_log,):
            if os.path.exists(path):
                os.unlink(path)
        self.proc = subprocess.Popen([sim, '--clock-scale', str(clock_scale), '--wire-log', self.wire_log] +
                                     list(options), stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        self.path = self.proc.stdout.readline().decode().strip()
        if not self.path.startswith('/dev/'):
            raise RuntimeError('board-sim %s did not start' % name)
        # A descriptor of the terminal of our own: the line settings and what is left unread.
        self.terminal = os.open(self.path, os.O_RDONLY | os.O_NOCTTY | os.O_NONBLOCK)
        self.formats = []
        self.sampling = True
        self.sampler = threading.Thread(target=self._sample, daemon=True)
        self.sampler.start()

    def _sample(self):
        while self.sampling:
            f = line_format(self.terminal)
            if not self.formats or self.formats[-1] != f:
                self.formats.append(f)
            time.sleep(0.01)

    def unread(self):
        """Bytes the board sent that QEMU has not taken yet."""
        return struct.unpack('i', fcntl.ioctl(self.terminal, termios.TIOCINQ, b'\0' * 4))[0]

    def quiet(self):
        """Stops the board and lets QEMU take what it had sent (QEMU 7.2's usb-serial takes bytes
        that were in flight when its device is deleted and crashes on them)."""
        self.proc.send_signal(signal.SIGSTOP)
        deadline = time.monotonic() + 0.5
        while self.unread() and time.monotonic() < deadline:
            time.sleep(0.005)
        time.sleep(0.02)

    def wire(self):
        return read_text(self.wire_log).splitlines()

    def stop(self):
        self.sampling = False
        self.sampler.join()
        os.close(self.terminal)
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
            self.proc.send_signal(signal.SIGCONT)
            try:
                self.proc.wait(10)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()


class Bench:
    """Four USB ports of the guest, each with an adapter plugged in or not."""

    def __init__(self, guest, sim, run_dir, clock_scale):
        self.guest = guest
        self.sim = sim
        self.run_dir = run_dir
        self.clock_scale = clock_scale
        self.boards = {}          # port -> Board
        self.plugs = 0

    def plug(self, port, name, *options, serial=None):
        """A new board-sim behind a new adapter in `port`: chardev-add, device_add."""
        self.plugs += 1
        board = Board(self.sim, self.run_dir, name, self.clock_scale, *options)
        board.serial = serial
        board.chardev = 'c%d' % self.plugs
        board.device = 'u%d' % self.plugs
        extra = {'serial': serial} if serial else {}
        try:
            self.guest.qmp('chardev-add', id=board.chardev,
                           backend={'type': 'serial', 'data': {'device': board.path}})
            self.guest.qmp('device_add', driver='usb-serial', id=board.device, chardev=board.chardev,
                           bus='xhci.0', port=str(port), **extra)
        except Exception:
            board.stop()
            raise
        board.plugged_at = time.monotonic()
        self.boards[port] = board
        return board

    def pull(self, port):
        """device_del, DEVICE_DELETED, chardev-remove; the board stops. Returns the host time of the pull."""
        board = self.boards.pop(port)
        try:
            board.quiet()
            pulled = time.monotonic()
            self.guest.qmp('device_del', id=board.device)
            self.guest.wait_event('DEVICE_DELETED', pulled, device=board.device)
            self.guest.qmp('chardev-remove', id=board.chardev)
        finally:
            board.stop()
        return pulled

    def pull_all(self):
        for port in sorted(self.boards):
            self.pull(port)
