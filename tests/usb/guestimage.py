#!/usr/bin/python3
"""What the guest image needs from the kernel package, for scripts/test-usb.

  guestimage.py vmlinux VMLINUZ OUT      the uncompressed kernel (an ELF that QEMU starts at its
                                         PVH entry) from Debian's xz-compressed bzImage
  guestimage.py modules MODULES.DEP NAME...   the modules NAME need, in the order to load them
"""
import lzma
import re
import sys


def vmlinux(vmlinuz, out):
    data = open(vmlinuz, 'rb').read()
    start = data.find(b'\xfd7zXZ\x00')
    if start < 0:
        sys.exit('%s holds no xz-compressed kernel' % vmlinuz)
    open(out, 'wb').write(lzma.LZMADecompressor().decompress(data[start:]))


def modules(modules_dep, *names):
    depends = {}
    for line in open(modules_dep):
        module, needs = line.split(':', 1)
        depends[module.strip()] = needs.split()
    by_name = {re.sub(r'\.ko.*$', '', m.split('/')[-1]).replace('-', '_'): m for m in depends}
    order = []

    def add(module):
        for need in depends[module]:
            add(need)
        if module not in order:
            order.append(module)

    for name in names:
        if name not in by_name:
            sys.exit('no module %s in %s' % (name, modules_dep))
        add(by_name[name])
    print('\n'.join(order))


if __name__ == '__main__':
    {'vmlinux': vmlinux, 'modules': modules}[sys.argv[1]](*sys.argv[2:])
