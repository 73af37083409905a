"""Sets the owner of every file in a zip to root (user and group id 0), in place, as git archive
and CMake 4.3's CPack write them: CPack before it stores the ids of whoever builds in each
entry's Info-ZIP Unix field (0x7875), so that two builders would give two zips. Only those ids
change; no size or offset does.

Usage: zip_owners.py ZIP
"""

import struct
import sys

UNIX_IDS = 0x7875


def zero_ids(data, start, length):
    """Zeroes the ids in the Info-ZIP Unix field among the extra fields at data[start:+length]."""
    position, end = start, start + length
    while position + 4 <= end:
        tag, size = struct.unpack_from("<HH", data, position)
        if tag == UNIX_IDS:
            # version, then the uid's size and the uid, the gid's size and the gid
            field = position + 5
            for _ in range(2):
                id_size = data[field]
                data[field + 1:field + 1 + id_size] = bytes(id_size)
                field += 1 + id_size
        position += 4 + size


def main(path):
    with open(path, "rb") as file:
        data = bytearray(file.read())
    end_record = data.rfind(b"PK\x05\x06")
    if end_record < 0:
        sys.exit(f"{path}: no end of central directory")
    entries, _, directory = struct.unpack_from("<HII", data, end_record + 10)
    position = directory
    for _ in range(entries):
        if data[position:position + 4] != b"PK\x01\x02":
            sys.exit(f"{path}: a broken central directory")
        name, extra, comment = struct.unpack_from("<HHH", data, position + 28)
        (local,) = struct.unpack_from("<I", data, position + 42)
        zero_ids(data, position + 46 + name, extra)
        if data[local:local + 4] != b"PK\x03\x04":
            sys.exit(f"{path}: a broken local header")
        local_name, local_extra = struct.unpack_from("<HH", data, local + 26)
        zero_ids(data, local + 30 + local_name, local_extra)
        position += 46 + name + extra + comment
    with open(path, "wb") as file:
        file.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
