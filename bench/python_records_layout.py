"""The records table's layout, measured (never asserted): a row per field,
as the index holds them, against a row per record with its fields in
SQLite's JSON, for the size of the database and the README's queries.
  python3 bench/python_records_layout.py DB (PYTHONPATH has rifcat)
DB is an index; a copy of it is made beside it with the other layout."""

import os
import shutil
import sqlite3
import sys
import time

given = sys.argv[1]
# Both compacted, so that their sizes compare.
db = given + ".fields"
other = given + ".json"
shutil.copy(given, db)
with sqlite3.connect(db) as c:
    c.execute("VACUUM")
shutil.copy(db, other)
con = sqlite3.connect(other, isolation_level=None)
t0 = time.perf_counter()
con.execute("BEGIN")
con.execute("""CREATE TABLE records_json(file_id INTEGER NOT NULL, section INTEGER NOT NULL, record INTEGER NOT NULL,
  line INTEGER NOT NULL, menu TEXT, verb TEXT, target TEXT, number INTEGER, flags TEXT NOT NULL, comment TEXT,
  note TEXT, fields TEXT NOT NULL)""")
con.execute("""INSERT INTO records_json SELECT file_id, section, record, min(line), menu, verb, target, number, flags,
  comment, note, json_group_array(json_array(key, value, field_line)) FROM records
  GROUP BY file_id, section, record ORDER BY min(rowid)""")
con.execute("DROP TABLE records")
con.execute("CREATE INDEX records_json_file ON records_json(file_id)")
con.execute("CREATE INDEX records_json_menu ON records_json(menu)")
con.execute("COMMIT")
con.execute("VACUUM")
made = time.perf_counter() - t0
con.close()

queries = {
    "a DNS server set in the export": (
        "SELECT DISTINCT path, value FROM records JOIN files ON files.id = file_id "
        "WHERE menu = '/ip dns' AND key = 'servers' AND value NOT LIKE '10.%'",
        "SELECT DISTINCT files.path, f.value ->> 1 FROM records_json r JOIN files ON files.id = r.file_id, "
        "json_each(r.fields) f WHERE menu = '/ip dns' AND f.value ->> 0 = 'servers' "
        "AND f.value ->> 1 NOT LIKE '10.%'"),
    "the disabled firewall rules": (
        "SELECT path, record, comment FROM records JOIN files ON files.id = file_id "
        "WHERE menu = '/ip firewall filter' AND key = 'chain' AND flags LIKE '%disabled%'",
        "SELECT path, record, comment FROM records_json JOIN files ON files.id = file_id "
        "WHERE menu = '/ip firewall filter' AND flags LIKE '%disabled%'"),
    "every value of a key": (
        "SELECT count(*) FROM records WHERE key = 'mtu'",
        "SELECT count(*) FROM records_json r, json_each(r.fields) f WHERE f.value ->> 0 = 'mtu'"),
}


def timed(path, query):
    with sqlite3.connect(path) as c:
        t0 = time.perf_counter()
        for _ in range(3):
            c.execute(query).fetchall()
        return (time.perf_counter() - t0) / 3


sizes = {path: os.path.getsize(path) for path in (db, other)}
print(f"records as a row per field: {sizes[db] / 2**20:.1f} MiB; as a row per record in JSON: "
      f"{sizes[other] / 2**20:.1f} MiB (made in {made:.2f} s)")
for name, (fields, records) in queries.items():
    print(f"  {name}: {timed(db, fields) * 1000:.1f} ms a field a row, {timed(other, records) * 1000:.1f} ms "
          "a record a row")
os.remove(other)
os.remove(db)
