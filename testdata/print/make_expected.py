#!/usr/bin/env python3
"""Writes the expected listings of app/dbf_prt_test.cc (the *.prn files beside this script).

The listings are laid out here from the description of the listing, independently of the C++
code: the reset and compressed-print bytes of the fallback profile (ESC @, SI), per page the
four header lines, the record lines and the closing rule (each line after CR LF), the page's
form feed, and at the end the byte that switches compressed print off (DC2). Run it again
after changing the fixture, here and in the test alike.
"""
import datetime
import os

H, V, DOWN, CROSS, UP = b"\xc4", b"\xb3", b"\xc2", b"\xc5", b"\xc1"

# The fixture table T.DBF: NAME C 8, IMPORTO N 8 2, DT D 8, OK L 1, CITTA C 2.
FIELDS = [("NAME", "C", 8, 0), ("IMPORTO", "N", 8, 2), ("DT", "D", 8, 0), ("OK", "L", 1, 0),
          ("CITTA", "C", 2, 0)]
D = datetime.date
RECORDS = [
    (b"ROSSI", 120.5, D(2024, 2, 1), True, b"MI"),
    (b"bianchi", -3.25, D(2023, 12, 31), False, b"RM"),
    (b" abc", 99999.99, D(2024, 1, 15), True, b"TO"),
    (b"ABCD", 0.0, None, False, b"MI"),
    (b"ABC", 55.1, D(2024, 1, 1), True, b"RM"),
    (b"\x90CLAIR", 7.0, D(2022, 6, 30), False, b"TO"),
]


def stored(value, field):
    """The value as the table gives it back (texts padded to the field's length)."""
    if field[1] == "C":
        return value.ljust(field[2])
    return value


def cell(value, typ, width, dec):
    if typ == "C":
        return value
    if typ == "N":
        text = b"%*.*f" % (width, dec, value)
        return b"*" * width if len(text) > width else text
    if typ == "D":
        return b"  -  -    " if value is None else value.strftime("%d-%m-%Y").encode()
    if typ == "L":
        return b"T" if value else b"F"
    return b"undef"


def fit(text, width):
    return text[:width].ljust(width)


def listing(columns, rows, name, interrupted_at=None):
    """columns: (field index, width, decimals) in print order; rows: records accepted or not."""
    cols = []
    for index, width, dec in columns:
        fname, typ = FIELDS[index][0], FIELDS[index][1]
        width = max(width, len(fname))
        if typ == "D":
            width = max(width, 10)
        cols.append((index, fname.encode(), typ, width, dec))
    top = DOWN.join(H * c[3] for c in cols)
    first = b"pagina: ###".rjust(len(top))[-len(top):] if top else b""
    first = name + first[len(name):]
    titles = V.join(c[1].strip().rjust(c[3]) if c[2] == "N" else fit(c[1], c[3]) for c in cols)
    header = [first, top, titles, CROSS.join(H * c[3] for c in cols)]
    footer = UP.join(H * c[3] for c in cols)
    out = b"\x1b@\x0f"
    lines, page, stop = 0, 1, False

    def end_page(stopped):
        data = b"\r\n" + footer
        if stopped:
            data += b"\r\n* STAMPA INTERROTTA *"
        return data + b"\x0c"

    for number, (record, accepted) in enumerate(rows, 1):
        if stop:
            break
        stop = interrupted_at == number
        if lines > 62:
            out += end_page(stop)
            lines, page = 0, page + 1
        if lines == 0:
            for line in header:
                out += b"\r\n" + line.replace(b"##", b"%2d" % page, 1)
            lines = 4
        if accepted:
            out += b"\r\n" + V.join(fit(cell(record[c[0]], c[2], c[3], c[4]), c[3]) for c in cols)
            lines += 1
    if lines > 0:
        out += end_page(stop)
    return out + b"\x12"


def table(accept=lambda r: True, order=None):
    records = [tuple(stored(v, f) for v, f in zip(r, FIELDS)) for r in RECORDS]
    numbers = order or range(1, len(records) + 1)
    return [(records[n - 1], accept(records[n - 1])) for n in numbers]


ALL = [(0, 8, 2 * 0), (1, 8, 2), (2, 8, 0), (3, 1, 0), (4, 2, 0)]
CASES = {
    "all.prn": listing(ALL, table(), b"T.DBF"),
    "columns.prn": listing([(1, 8, 4), (0, 3, 0)], table(), b"T.DBF"),
    "equal.prn": listing([(0, 8, 0), (4, 2, 0)],
                         table(lambda r: r[0].strip().upper() == b"ABC"), b"T.DBF"),
    "different.prn": listing([(0, 8, 0), (4, 2, 0)], table(lambda r: r[4] != b"MI"), b"T.DBF"),
    "atmost.prn": listing([(0, 8, 0), (1, 8, 2)], table(lambda r: r[1] <= 100), b"T.DBF"),
    "atleast.prn": listing([(0, 8, 0), (2, 8, 0)],
                           table(lambda r: r[2] is not None and r[2] >= D(2024, 1, 1)),
                           b"T.DBF"),
    # Collation: the E with acute accent sorts with E, before F.
    "collation.prn": listing([(0, 8, 0)], table(lambda r: r[0].strip() != b"ROSSI"), b"T.DBF"),
    "logical.prn": listing([(0, 8, 0), (3, 1, 0)], table(lambda r: r[3]), b"T.DBF"),
    "ntx.prn": listing([(0, 8, 0), (4, 2, 0)], table(order=[3, 5, 4, 2, 1, 6]), b"T.DBF"),
    "print_index.prn": listing([(4, 2, 0), (0, 8, 0)], table(order=[4, 1, 5, 2, 3, 6]),
                               b"T.DBF"),
    "interrupted.prn": listing([(0, 8, 0)], table(), b"T.DBF", interrupted_at=1),
}


def pages():
    """P.DBF: NAME C 3 with 61 records R01 ... R61, the one listing that needs a second page."""
    global FIELDS
    saved = FIELDS
    FIELDS = [("NAME", "C", 3, 0)]
    rows = [((b"R%02d" % n,), True) for n in range(1, 62)]
    out = listing([(0, 20, 0)], rows, b"P.DBF")
    FIELDS = saved
    return out


CASES["pages.prn"] = pages()

if __name__ == "__main__":
    here = os.path.dirname(os.path.abspath(__file__))
    for file, data in CASES.items():
        with open(os.path.join(here, file), "wb") as f:
            f.write(data)
