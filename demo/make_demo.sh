#!/bin/sh
# Fills the demo data directory: make_demo.sh TAVIX_DB DIR
# Tables made by tavix-db from CSV that demo/make_demo_csv.py generates (deterministic):
#   clienti.dbf   120 customers, with a memo field of notes (a few deleted)
#   articoli.dbf  articles with a memo field of multi-line descriptions
#   movimenti.dbf 100,000 movements with Italian text (accented letters in code page 437)
set -e
db="$1"
dir="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$dir"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 "$here/make_demo_csv.py" "$tmp"

"$db" create "$dir/clienti" CODICE:C:6 RAGSOC:C:30 CITTA:C:20 PROV:C:2 SALDO:N:12:2 \
  DATAINS:D ATTIVO:L NOTE:M
"$db" import "$dir/clienti" "$tmp/clienti.csv"

"$db" create "$dir/articoli" CODICE:C:8 DESCR:C:30 PREZZO:N:10:2 SCHEDA:M
"$db" import "$dir/articoli" "$tmp/articoli.csv"

"$db" create "$dir/movimenti" ID:N:8 DATA:D CLIENTE:C:6 DESCR:C:50 IMPORTO:N:12:2 PAGATO:L
"$db" import "$dir/movimenti" "$tmp/movimenti.csv"

for t in clienti articoli movimenti; do
  "$db" check "$dir/$t" >/dev/null
done
touch "$dir/.complete"
