#!/usr/bin/env bash
# Prepares the console's working folder once: a zuze.ini whose connection
# string names an SQLite database in the folder, and that database created
# from console/schema.sql with empty tables. What already exists is kept.
# Usage: prepare-desk.sh FOLDER
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
folder="${1:?usage: prepare-desk.sh FOLDER}"
database=quoridesk.sqlite
mkdir -p "$folder"
if [ ! -e "$folder/zuze.ini" ]; then
  printf 'Provider=Microsoft.Jet.OLEDB.4.0;Data Source=%s;Persist Security Info=False' "$database" > "$folder/zuze.ini"
fi
if [ ! -e "$folder/$database" ]; then
  sqlite3 "$folder/$database.new" < "$here/console/schema.sql"
  mv "$folder/$database.new" "$folder/$database"
fi
