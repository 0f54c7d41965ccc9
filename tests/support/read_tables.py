# The independent reader of the tests: Debian's python3-dbfread reads the
# program's dBASE tables.
#   read_tables.py dump TABLE   the fields ("F name type length decimals"),
#                               then every record not marked deleted ("L")
#                               and every one marked ("D"), each value as
#                               the hex of its bytes ("-" for none)
#   read_tables.py count LIST   LIST has "COUNT PATH" lines: every table is
#                               read whole and must hold COUNT records;
#                               "BAD PATH why" for each that does not, then
#                               "DONE n"
import binascii
import sys

try:
    from dbfread import DBF
except ImportError:
    print("python3-dbfread tiada: apt-get install -y python3-dbfread")
    sys.exit(2)


def table(path):
    return DBF(path, encoding='cp437', raw=True)


def dump(path):
    t = table(path)
    for f in t.fields:
        print('F', f.name, f.type, f.length, f.decimal_count)
    for tag, records in (('L', t), ('D', t.deleted)):
        for r in records:
            print(tag, ' '.join(binascii.hexlify(v).decode() or '-' for v in r.values()))


def count(listing):
    lines = [l.rstrip('\n') for l in open(listing) if l.strip()]
    for line in lines:
        want, path = line.split(' ', 1)
        try:
            t = table(path)
            n = 0
            for records in (t, t.deleted):
                for r in records:
                    n += 1
                    for v in r.values():
                        bytes(v)
            if n != int(want):
                print("BAD", path, "dbfread membaca", n, "rekod, bukan", want)
        except Exception as e:
            print("BAD", path, repr(e))
    print("DONE", len(lines))


if __name__ == '__main__':
    {'dump': dump, 'count': count}[sys.argv[1]](sys.argv[2])
