#!/usr/bin/env python3
# Whether a Windows program carries an icon as its resources: every image of
# ICON.ico among the program's RT_ICON resources, byte for byte, and none
# other (so no default icon is left beside it). Status 0 yes, 1 no.
# Usage: pe_icons.py PROGRAM.exe ICON.ico
import struct
import sys

RT_ICON = 3


def sections(pe):
    header = struct.unpack_from('<I', pe, 0x3C)[0]
    count, optional_size = struct.unpack_from('<H12xH', pe, header + 6)
    optional = header + 24
    magic = struct.unpack_from('<H', pe, optional)[0]
    directories = optional + (112 if magic == 0x20B else 96)
    resource_rva = struct.unpack_from('<I', pe, directories + 2 * 8)[0]
    table = optional + optional_size
    found = []
    for index in range(count):
        size, rva, raw_size, raw = struct.unpack_from('<IIII', pe, table + 40 * index + 8)
        found.append((rva, max(size, raw_size), raw))
    return resource_rva, found


def file_offset(rva, found):
    for start, size, raw in found:
        if start <= rva < start + size:
            return rva - start + raw
    raise ValueError('address outside every section')


def icon_images(pe):
    resource_rva, found = sections(pe)
    base = file_offset(resource_rva, found)

    def entries(offset):
        named, numbered = struct.unpack_from('<12xHH', pe, base + offset)
        for index in range(named + numbered):
            name, target = struct.unpack_from('<II', pe, base + offset + 16 + 8 * index)
            yield name, target

    images = []
    for type_id, type_target in entries(0):
        if type_id != RT_ICON:
            continue
        for _, name_target in entries(type_target & 0x7FFFFFFF):
            for _, leaf in entries(name_target & 0x7FFFFFFF):
                rva, size = struct.unpack_from('<II', pe, base + leaf)
                start = file_offset(rva, found)
                images.append(pe[start:start + size])
    return images


def main():
    pe = open(sys.argv[1], 'rb').read()
    ico = open(sys.argv[2], 'rb').read()
    count = struct.unpack_from('<HHH', ico, 0)[2]
    wanted = []
    for index in range(count):
        size, offset = struct.unpack_from('<II', ico, 6 + 16 * index + 8)
        wanted.append(ico[offset:offset + size])
    have = icon_images(pe)
    missing = sum(1 for image in wanted if image not in have)
    foreign = sum(1 for image in have if image not in wanted)
    if missing or foreign:
        print(f'{sys.argv[1]}: {missing} of the {count} images of the icon missing, {foreign} other icon images')
        return 1
    return 0


if __name__ == '__main__':
    sys.exit(main())
