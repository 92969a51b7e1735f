#!/usr/bin/python3
"""What the guest's jobs need beyond the shell (the host's python3, run in the guest).

  tools.py refuse-low-latency COMMAND...   runs COMMAND with the kernel refusing TIOCSSERIAL (EPERM,
                                           a seccomp filter), as a driver that will not lower its
                                           latency does
  tools.py hold PATH SECONDS               waits for PATH to appear, then holds the port for SECONDS
                                           (open, TIOCEXCL, flock) as ModemManager or brltty do
                                           right after a plug; says when (/proc/uptime)
"""
import ctypes
import fcntl
import os
import struct
import sys
import time

TIOCEXCL = 0x540C
TIOCSSERIAL = 0x541F


def refuse_low_latency(*command):
    def op(code, k, jt=0, jf=0):
        return struct.pack('HBBI', code, jt, jf, k)

    ld, jeq, ret = 0x20, 0x15, 0x06
    program = b''.join([
        op(ld, 4),                                  # arch
        op(jeq, 0xC000003E, 0, 5),                  # x86_64, else allow
        op(ld, 0),                                  # system call number
        op(jeq, 16, 0, 3),                          # ioctl, else allow
        op(ld, 24),                                 # low half of its request
        op(jeq, TIOCSSERIAL, 0, 1),
        op(ret, 0x00050000 | 1),                    # EPERM
        op(ret, 0x7FFF0000),                        # allow
    ])
    filters = ctypes.create_string_buffer(program)
    fprog = struct.pack('HxxxxxxQ', len(program) // 8, ctypes.addressof(filters))
    fprog_buffer = ctypes.create_string_buffer(fprog)
    libc = ctypes.CDLL(None, use_errno=True)
    libc.prctl.argtypes = [ctypes.c_int] + [ctypes.c_ulong] * 4
    if libc.prctl(38, 1, 0, 0, 0) != 0 or libc.prctl(22, 2, ctypes.addressof(fprog_buffer), 0, 0) != 0:
        sys.exit('seccomp: %s' % os.strerror(ctypes.get_errno()))
    os.execvp(command[0], command)


def hold(path, seconds):
    print('waiting for %s' % path, flush=True)
    while not os.path.exists(path):
        time.sleep(0.005)
    fd = os.open(path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
    fcntl.ioctl(fd, TIOCEXCL)
    fcntl.flock(fd, fcntl.LOCK_EX)
    print('%s held %s' % (uptime(), path), flush=True)
    time.sleep(float(seconds))
    os.close(fd)
    print('%s let go' % uptime(), flush=True)


def uptime():
    with open('/proc/uptime') as f:
        return f.read().split()[0]


if __name__ == '__main__':
    {'refuse-low-latency': refuse_low_latency, 'hold': hold}[sys.argv[1]](*sys.argv[2:])
