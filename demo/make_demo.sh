#!/bin/sh
# Fills the demo data directory: make_demo.sh TAVIX_DB DIR
# Tables made by tavix-db from CSV that demo/make_demo_csv.py generates (deterministic):
#   clienti.dbf   120 customers, with a memo field of notes (a few deleted)
#   articoli.dbf  articles with a memo field of multi-line descriptions
#   movimenti.dbf 100,000 movements with Italian text (accented letters in code page 437)
# and their NTX indexes, named as the applications name them (table name + 1 or 2 characters):
#   clienti1.ntx CODICE, clienti2.ntx UPPER(RAGSOC), articoli1.ntx CODICE,
#   movimenti1.ntx CLIENTE+DTOS(DATA), movimenti2.ntx ID
set -e
db="$1"
dir="$2"
here="$(cd "$(dirname "$0")" && pwd)"
mkdir -p "$dir"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
/usr/bin/python3 "$here/make_demo_csv.py" "$tmp"

"$db" create "$dir/clienti" CODICE:C:6 RAGSOC:C:30 CITTA:C:20 PROV:C:2 SALDO:N:12:2 \
  DATAINS:D ATTIVO:L NOTE:M --force
"$db" import "$dir/clienti" "$tmp/clienti.csv"

"$db" create "$dir/articoli" CODICE:C:8 DESCR:C:30 PREZZO:N:10:2 SCHEDA:M --force
"$db" import "$dir/articoli" "$tmp/articoli.csv"

"$db" create "$dir/movimenti" ID:N:8 DATA:D CLIENTE:C:6 DESCR:C:50 IMPORTO:N:12:2 PAGATO:L --force
"$db" import "$dir/movimenti" "$tmp/movimenti.csv"

"$db" index "$dir/clienti" "$dir/clienti1.ntx" "CODICE" --unique
"$db" index "$dir/clienti" "$dir/clienti2.ntx" "UPPER(RAGSOC)"
"$db" index "$dir/articoli" "$dir/articoli1.ntx" "CODICE"
"$db" index "$dir/movimenti" "$dir/movimenti1.ntx" "CLIENTE+DTOS(DATA)"
"$db" index "$dir/movimenti" "$dir/movimenti2.ntx" "ID"

"$db" check "$dir/clienti" "$dir/clienti1.ntx" "$dir/clienti2.ntx" >/dev/null
"$db" check "$dir/articoli" "$dir/articoli1.ntx" >/dev/null
"$db" check "$dir/movimenti" "$dir/movimenti1.ntx" "$dir/movimenti2.ntx" >/dev/null
touch "$dir/.complete-2"
