#!/usr/bin/python3
"""Writes the CSV files of the demo tables (UTF-8, RFC 4180) into a directory.

Deterministic: every value comes from one Park-Miller generator with a fixed seed, so the
demo data are the same on every machine. Standard library only.

    make_demo_csv.py DIR
writes DIR/clienti.csv, DIR/articoli.csv and DIR/movimenti.csv.
"""
import csv
import sys
from pathlib import Path


class Random:
    """seed := seed * 16807 mod 2147483647."""

    def __init__(self, seed):
        self.seed = seed

    def next(self, n):
        self.seed = self.seed * 16807 % 2147483647
        return self.seed % n

    def pick(self, items):
        return items[self.next(len(items))]


NOMI = ["Rossi", "Bianchi", "Verdi", "Esposito", "Russo", "Ferrari", "Romano", "Colombo",
        "Ricci", "Marino", "Greco", "Bruno", "Gallo", "Conti", "De Luca", "Mancini",
        "Costa", "Giordano", "Rizzo", "Lombardi", "Moretti", "Barbieri", "Fontana",
        "Santoro", "Mariani", "Rinaldi", "Caruso", "Ferrara", "Galli", "Martini"]
FORME = ["S.r.l.", "S.p.A.", "S.n.c.", "& Figli", "di Nicolò", "Società Agricola",
         "Caffè", "Pasticceria"]
CITTA = [("Milano", "MI"), ("Roma", "RM"), ("Torino", "TO"), ("Napoli", "NA"),
         ("Bologna", "BO"), ("Firenze", "FI"), ("Genova", "GE"), ("Forlì", "FC"),
         ("Cantù", "CO"), ("Agrigento", "AG"), ("Aosta", "AO"), ("Sant'Angelo", "LO"),
         ("Città di Castello", "PG"), ("Mondovì", "CN"), ("Erbè", "VR")]
ARTICOLI = ["Caffè in grani", "Tè verde", "Pâté di olive", "Gnocchi di patate",
            "Perché no? biscotti", "Torrone morbido", "Crème caramel", "Babà al rum",
            "Limoncello", "Parmigiano stagionato", "Pane di Altamura", "Olio extravergine",
            "Aceto balsamico", "Pecorino sardo", "Nduja calabrese", "Cioccolato fondente"]
CAUSALI = ["Fattura", "Nota di credito", "Pagamento", "Acconto", "Reso", "Storno"]
FRASI = ["così com'è", "perché richiesto", "più IVA", "già pagato", "città di consegna",
         "entro venerdì", "qualità garantita", "è urgente", "caffè offerto", "né più né meno"]


def date(rng, first_year, years):
    y = first_year + rng.next(years)
    m = 1 + rng.next(12)
    d = 1 + rng.next(28)
    return "%04d%02d%02d" % (y, m, d)


def write(path, header, rows):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, lineterminator="\r\n")
        w.writerow(header)
        w.writerows(rows)


def clienti(rng, n=120):
    rows = []
    for i in range(1, n + 1):
        citta, prov = rng.pick(CITTA)
        name = "%s %s" % (rng.pick(NOMI), rng.pick(FORME))
        saldo = (rng.next(2000000) - 500000) / 100.0
        deleted = "*" if i % 37 == 0 else ""
        note = "" if i % 3 else "Cliente dal %d.\r\nPreferisce la consegna a %s, %s." % (
            1990 + rng.next(30), citta, rng.pick(FRASI))
        rows.append([deleted, "C%05d" % i, name[:30], citta, prov, "%.2f" % saldo,
                     date(rng, 1995, 30), "T" if rng.next(5) else "F", note])
    write_header = ["_deleted", "CODICE", "RAGSOC", "CITTA", "PROV", "SALDO", "DATAINS",
                    "ATTIVO", "NOTE"]
    return write_header, rows


def articoli(rng):
    rows = []
    for i, nome in enumerate(ARTICOLI, 1):
        lines = ["%s: %s." % (nome, rng.pick(FRASI)) for _ in range(1 + rng.next(6))]
        scheda = "\r\n".join(lines)
        rows.append(["A%04d" % i, nome, "%.2f" % ((50 + rng.next(5000)) / 100.0), scheda])
    return ["CODICE", "DESCR", "PREZZO", "SCHEDA"], rows


def movimenti(rng, n=100000):
    rows = []
    for i in range(1, n + 1):
        descr = "%s %s, %s" % (rng.pick(CAUSALI), rng.pick(ARTICOLI), rng.pick(FRASI))
        importo = (rng.next(10000000) - 1000000) / 100.0
        rows.append([str(i), date(rng, 2015, 10), "C%05d" % (1 + rng.next(120)), descr[:50],
                     "%.2f" % importo, "T" if rng.next(3) else "F"])
    return ["ID", "DATA", "CLIENTE", "DESCR", "IMPORTO", "PAGATO"], rows


def main():
    out = Path(sys.argv[1])
    out.mkdir(parents=True, exist_ok=True)
    rng = Random(20240315)
    write(out / "clienti.csv", *clienti(rng))
    write(out / "articoli.csv", *articoli(rng))
    write(out / "movimenti.csv", *movimenti(rng))


if __name__ == "__main__":
    main()
